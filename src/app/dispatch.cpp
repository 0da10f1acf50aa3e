/*
 * Turns a parsed line into a session call on a new task. The gate is asked on the calling thread,
 * before the task exists, so line order decides which command wins.
 */
#include "app/dispatch.h"

#include "app/globals.h"
#include "base/task_runner.h"

namespace nelo {

void dispatch(std::string_view line) {
  auto command = parseCommand(line);
  if (!command) return;
  switch (command->kind) {
    case Command::Kind::start:
      if (!commandGate.claimStart()) return;
      // The phrases move into the task because `command` is gone once this function returns.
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
