#include "protocol/process_exit.h"

#include <cstdlib>

#include "base/test_hooks.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#if defined(NELO_COVERAGE)
// libgcov's, in a coverage build.
extern "C" void __gcov_dump(void);
#endif

namespace nelo {

void exitProcess(int status) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
#if defined(NELO_COVERAGE)
  // The profile is written at a normal exit, which this skips.
  __gcov_dump();
#endif
  atTestHook(TestHook::processExits);
  std::_Exit(status);
}

}  // namespace nelo
