#include "app/dispatch.h"

#include <nlohmann/json.hpp>

#include "app/globals.h"
#include "app/task_runner.h"

namespace nelo {

namespace {

std::vector<std::string> contextualStrings(const nlohmann::json& command) {
  const auto found = command.find("contextualStrings");
  if (found == command.end() || !found->is_array()) return {};
  std::vector<std::string> strings;
  strings.reserve(found->size());
  for (const auto& element : *found) {
    if (!element.is_string()) return {};
    strings.push_back(element.get<std::string>());
  }
  return strings;
}

}  // namespace

std::optional<Command> parseCommand(std::string_view line) {
  const auto value = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return std::nullopt;  // also a parse error, which comes back discarded
  const auto cmd = value.find("cmd");
  if (cmd == value.end() || !cmd->is_string()) return std::nullopt;
  const auto& word = cmd->get_ref<const std::string&>();
  if (word == "start") return Command{Command::Kind::start, contextualStrings(value)};
  if (word == "stop") return Command{Command::Kind::stop, {}};
  if (word == "cancel") return Command{Command::Kind::cancel, {}};
  return std::nullopt;
}

void dispatch(std::string_view line) {
  auto command = parseCommand(line);
  if (!command) return;
  switch (command->kind) {
    case Command::Kind::start:
      if (!commandGate.claimStart()) return;
      startTask([contextual = std::move(command->contextual)] { session->start(contextual); });
      break;
    case Command::Kind::stop:
      if (!commandGate.claimEnd()) return;
      startTask([] { session->stop(); });
      break;
    case Command::Kind::cancel:
      if (!commandGate.claimEnd()) return;
      startTask([] { session->cancel(); });
      break;
  }
}

}  // namespace nelo
