// Whatever text an event carries comes back out of a JSON parser unchanged when it is valid
// UTF-8, and with its bad bytes replaced by the reader's rule when it is not; always on one line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "protocol/event_channel.h"
#include "protocol/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto line = nelo::serializeEvent({{"type", "partial"}, {"text", text}, {text, 1}});
  if (!line) abort();  // a string can always be written
  if (line->find('\n') != std::string::npos) abort();
  for (size_t i = line->find('/'); i != std::string::npos; i = line->find('/', i + 1)) {
    if (i == 0 || (*line)[i - 1] != '\\') abort();  // every solidus escaped
  }
  const auto value = nlohmann::json::parse(*line);
  if (value["text"].get<std::string>() != nelo::repairUtf8(text)) abort();
  if (!value.contains(nelo::repairUtf8(text))) abort();
  return 0;
}
