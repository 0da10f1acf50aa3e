#pragma once

#include <filesystem>

namespace nelo {

// Whether a semi-continuous model's "sendump" (its quantised mixture weights) holds as many
// weights as its header announces. PocketSphinx reads a sendump cut short without an error and
// decodes with weights it never filled, so that its words change from run to run: the checker
// cannot tell such a model by what it hears, only by this.
bool isWholeSendump(const std::filesystem::path& file);

}  // namespace nelo
