#pragma once

#include <string_view>

namespace nelo {

// Writes one line to standard error, with its line feed, in a single write where the pipe takes
// it: a host that reads standard error line by line gets it whole. Errors are dropped; nothing
// is ever waited for but the write itself.
void writeDiagnostic(std::string_view line);

}  // namespace nelo
