// nelo-dictate: a terminal client that runs nelo-speech as its child and shows one dictation.
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "client/device_list.h"
#include "client/dictation_loop.h"
#include "client/engine_location.h"
#include "client/live_display.h"
#include "client/options.h"
#include "client/plain_display.h"
#include "client/terminal_text.h"

using namespace nelo::client;

int main(int argc, char** argv) {
  // Only for the widths of characters in transcripts; all our own text is ASCII.
  std::setlocale(LC_CTYPE, "");
  // A reader that goes away (nelo-dictate | head -1) must not kill us with the engine running.
  std::signal(SIGPIPE, SIG_IGN);

  const auto parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    writeAll(STDERR_FILENO,
             "nelo-dictate: " + error->message + "\n(nelo-dictate --help lists the options)\n");
    return 2;
  }
  const auto& options = std::get<Options>(parsed);
  if (options.help) {
    writeAll(STDOUT_FILENO, usage());
    return 0;
  }
  const std::string enginePath = options.engine.value_or(engineBesideUs(argv[0]));
  if (options.listDevices) return listDevices(enginePath, STDOUT_FILENO);

  // Signals are caught before the engine starts, so none is lost in between.
  Interrupts interrupts;
  auto started = EngineProcess::start(enginePath, engineArguments(options));
  if (const auto* reason = std::get_if<std::string>(&started)) {
    writeAll(STDERR_FILENO,
             "nelo-dictate: cannot start the engine " + enginePath + ": " + *reason + "\n");
    return 1;
  }
  KeyInput keys(STDIN_FILENO);
  std::unique_ptr<Display> display;
  if (isatty(STDOUT_FILENO)) {
    display = std::make_unique<LiveDisplay>(STDOUT_FILENO);
  } else {
    display = std::make_unique<PlainDisplay>(STDOUT_FILENO, STDERR_FILENO);
  }
  return runDictation(std::get<EngineProcess>(started),
                      {.phrases = options.phrases, .stopAfterSeconds = options.stopAfterSeconds},
                      *display, keys, interrupts);
}
