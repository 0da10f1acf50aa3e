#pragma once

#include <string>
#include <vector>

namespace nelo::client {

// Everyday sentences for a speaker to read, in the pronunciation dictionary's spelling: between
// them they hold every phone of American English several times. The speaker may stop after
// kEnoughPrompts.
const std::vector<std::string>& enrolmentPrompts();

constexpr size_t kEnoughPrompts = 20;

}  // namespace nelo::client
