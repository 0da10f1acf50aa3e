// The command parser against a second, independent JSON reader (RapidJSON): a line is a command
// exactly when it is one JSON object and nothing after it, no NUL byte in it, nested no deeper
// than the bound, whose last "cmd" is "start", "stop" or "cancel"; a start's phrases are the
// strings of its last "contextualStrings" when that is an array of strings only.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "app/command_parser.h"
#include "protocol/utf8.h"

namespace {

using Value = rapidjson::Value;

struct Expected {
  std::string cmd;
  std::vector<std::string> phrases;
};

std::string text(const Value& value) {
  return std::string(value.GetString(), value.GetStringLength());
}

size_t depthOf(const Value& value) {
  size_t deepest = 0;
  if (value.IsArray()) {
    for (const auto& element : value.GetArray()) deepest = std::max(deepest, depthOf(element));
    return deepest + 1;
  }
  if (value.IsObject()) {
    for (const auto& member : value.GetObject()) deepest = std::max(deepest, depthOf(member.value));
    return deepest + 1;
  }
  return 0;
}

// Whether every string, keys included, is Unicode text. RapidJSON turns an escaped lone
// surrogate ("\udc00") into bytes that are not UTF-8; our reader refuses such a line, as a text
// it cannot hold, and either is JSON's leave to choose.
bool holdsOnlyText(const Value& value) {
  if (value.IsString()) return nelo::isValidUtf8(text(value));
  if (value.IsArray()) {
    for (const auto& element : value.GetArray()) {
      if (!holdsOnlyText(element)) return false;
    }
  }
  if (value.IsObject()) {
    for (const auto& member : value.GetObject()) {
      if (!holdsOnlyText(member.name) || !holdsOnlyText(member.value)) return false;
    }
  }
  return true;
}

// The last member of that name: a JSON object holds one value per key, the last one given.
const Value* lastMember(const Value& object, std::string_view name) {
  const Value* found = nullptr;
  for (const auto& member : object.GetObject()) {
    if (text(member.name) == name) found = &member.value;
  }
  return found;
}

// None when the line is no command; the input is skipped (also none) when RapidJSON refuses a
// number that JSON's grammar allows (beyond the range of a double).
std::optional<Expected> expectedCommand(std::string_view line, bool& skip) {
  if (line.find('\0') != std::string_view::npos) return std::nullopt;
  // Both readers ignore one byte order mark in front, as JSON allows a reader to.
  constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
  rapidjson::Document document;
  document.Parse<flags>(line.data(), line.size());
  if (document.HasParseError()) {
    skip = document.GetParseError() == rapidjson::kParseErrorNumberTooBig;
    return std::nullopt;
  }
  if (!document.IsObject() || depthOf(document) > nelo::kDeepestNesting) return std::nullopt;
  if (!holdsOnlyText(document)) return std::nullopt;
  const Value* cmd = lastMember(document, "cmd");
  if (cmd == nullptr || !cmd->IsString()) return std::nullopt;
  Expected expected{text(*cmd), {}};
  if (expected.cmd != "start" && expected.cmd != "stop" && expected.cmd != "cancel") {
    return std::nullopt;
  }
  const Value* phrases = lastMember(document, "contextualStrings");
  if (expected.cmd == "start" && phrases != nullptr && phrases->IsArray()) {
    for (const auto& phrase : phrases->GetArray()) {
      if (!phrase.IsString()) {
        expected.phrases.clear();
        break;
      }
      expected.phrases.push_back(text(phrase));
    }
  }
  return expected;
}

const char* kindName(nelo::Command::Kind kind) {
  switch (kind) {
    case nelo::Command::Kind::start:
      return "start";
    case nelo::Command::Kind::stop:
      return "stop";
    case nelo::Command::Kind::cancel:
      return "cancel";
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader hands dispatch repaired text only.
  const std::string line =
      nelo::repairUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  bool skip = false;
  const auto expected = expectedCommand(line, skip);
  if (skip) return 0;
  const auto command = nelo::parseCommand(line);
  if (command.has_value() != expected.has_value()) abort();
  if (!command) return 0;
  if (kindName(command->kind) != expected->cmd) abort();
  if (command->contextual != expected->phrases) abort();
  return 0;
}
