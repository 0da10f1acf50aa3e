#pragma once

#include <string>

namespace nelo::host {

// The language a host dictates in when the user chose none: the user's locale from LC_ALL,
// LC_MESSAGES or LANG (the first that is set), without its encoding or modifier
// ("de_DE.UTF-8" gives "de_DE"); en-US for C, POSIX or nothing set.
std::string userLanguage();

}  // namespace nelo::host
