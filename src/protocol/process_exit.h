#pragma once

namespace nelo {

// Ends the process at once with `status`, without running static destructors or waiting for
// other threads. Sanitizer builds first run the leak check that an immediate exit would skip,
// coverage builds write the profile.
[[noreturn]] void exitProcess(int status);

}  // namespace nelo
