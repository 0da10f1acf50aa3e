/*
 * Reads the language from the environment, where an empty variable counts as unset.
 */
#include "host/user_language.h"

#include <cstdlib>

namespace nelo::host {

std::string userLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string tag(value);
    tag = tag.substr(0, tag.find_first_of(".@"));
    // "C.UTF-8" is "C" by now; leaving the loop lets LC_ALL=C win over a set LANG.
    if (tag == "C" || tag == "POSIX") break;
    return tag;
  }
  return "en-US";
}

}  // namespace nelo::host
