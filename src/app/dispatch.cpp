/*
 * Turns a line into at most one session task. The gate is asked here on the calling thread, before
 * the task starts, so its answers follow the order of the lines even when the tasks overlap.
 */
#include "app/dispatch.h"

#include <string>

#include "app/globals.h"
#include "base/diagnostic.h"
#include "base/task_runner.h"

namespace nelo {

void dispatch(std::string_view line) {
  auto command = parseCommand(line);
  if (!command) return;
  switch (command->kind) {
    case Command::Kind::start:
      if (!commandGate.claimStart()) return;
      if (command->ignoredContextual > 0) {
        writeDiagnostic("ignored " + std::to_string(command->ignoredContextual) +
                        " contextual phrases past the first " +
                        std::to_string(command->contextual.size()) + " (at most " +
                        std::to_string(kMostContextualPhrases) + " phrases of " +
                        std::to_string(kMostContextualBytes / 1024) + " KiB in all)");
      }
      // The phrases move into the task because the command ends with this call; mutable lets the
      // lambda move them on.
      startTask([contextual = std::move(command->contextual)]() mutable {
        session->start(std::move(contextual));
      });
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
