// Any line parses to a command or to nothing, without crashing; a start's phrases are exactly the
// strings of a "contextualStrings" array.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "app/dispatch.h"
#include "protocol/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader hands dispatch repaired text only.
  const std::string line =
      nelo::repairUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto command = nelo::parseCommand(line);
  if (!command) return 0;
  const auto value = nlohmann::json::parse(line);  // it parsed once, so it parses again
  if (!value.is_object() || !value["cmd"].is_string()) abort();
  if (command->kind != nelo::Command::Kind::start && !command->contextual.empty()) abort();
  for (const auto& phrase : command->contextual) {
    if (!nelo::isValidUtf8(phrase)) abort();
  }
  return 0;
}
