/*
 * Leaves through std::_Exit, which skips atexit handlers, so the leak check is called explicitly.
 */
#include "protocol/process_exit.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace nelo {

void exitProcess(int status) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
  std::_Exit(status);
}

}  // namespace nelo
