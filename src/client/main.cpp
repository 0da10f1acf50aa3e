// nelo-dictate: a terminal client that runs nelo-speech as its child and shows one dictation.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/device_list.h"
#include "client/dictation_loop.h"
#include "client/enrolment_run.h"
#include "client/file_defaults.h"
#include "client/language_list.h"
#include "client/learning_run.h"
#include "client/live_display.h"
#include "client/options.h"
#include "client/plain_display.h"
#include "client/probe_report.h"
#include "client/profile_trials.h"
#include "client/running_dictations.h"
#include "client/terminal_text.h"
#include "client/text_learning_run.h"
#include "client/text_output.h"
#include "client/typing.h"
#include "client/view_terminal.h"
#include "host/engine_location.h"
#include "storage/profile_store.h"
#include "storage/user_folders.h"

using namespace nelo::client;
using nelo::host::engineBesideUs;
using nelo::host::EngineProcess;

namespace {

// How the dictation is shown: on standard output when it is a terminal; as lines there with
// --log; otherwise on the terminal if there is one, and only the final text on standard output.
std::unique_ptr<Display> displayFor(const Options& options) {
  if (options.log) return std::make_unique<PlainDisplay>(STDOUT_FILENO, STDERR_FILENO);
  if (isatty(STDOUT_FILENO)) {
    return std::make_unique<LiveDisplay>(STDOUT_FILENO, LiveDisplay::FinalText::shown);
  }
  auto group = std::make_unique<DisplayGroup>();
  const int terminal = openViewTerminal();
  if (terminal >= 0) {
    group->add(std::make_unique<LiveDisplay>(terminal, LiveDisplay::FinalText::elsewhere));
    group->add(std::make_unique<TextOutput>(STDOUT_FILENO, std::nullopt));
  } else {
    group->add(std::make_unique<TextOutput>(STDOUT_FILENO, STDERR_FILENO));
  }
  return group;
}

}  // namespace

int main(int argc, char** argv) {
  // Only for the widths of characters in transcripts; all our own text is ASCII.
  std::setlocale(LC_CTYPE, "");
  // A reader that goes away (nelo-dictate | head -1) must not kill us with the engine running.
  std::signal(SIGPIPE, SIG_IGN);
  // "Stop and keep the text" means something only to a dictation (which catches it); to any
  // other run, a stray one is no reason to die.
  std::signal(SIGUSR1, SIG_IGN);

  const auto parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    writeAll(STDERR_FILENO,
             "nelo-dictate: " + error->message + "\n(nelo-dictate --help lists the options)\n");
    return 2;
  }
  auto options = std::get<Options>(parsed);
  if (options.help) {
    writeAll(STDOUT_FILENO, usage());
    return 0;
  }
  if (options.version) {
    writeAll(STDOUT_FILENO, "nelo-dictate " NELO_VERSION "\n");
    return 0;
  }
  if (options.stop) {
    if (stopRunningDictations() > 0) return 0;
    writeAll(STDERR_FILENO, "nelo-dictate: no dictation is running\n");
    return 1;
  }
  const std::string enginePath = options.engine.value_or(engineBesideUs(argv[0]));
  // A profile install that a kill interrupted is finished before anything looks at the models.
  if (const auto models = nelo::userModelsFolder()) nelo::recoverProfiles(*models);
  if (options.listDevices) return listDevices(enginePath, STDOUT_FILENO);
  if (options.listLanguages) return listLanguages(enginePath, STDOUT_FILENO);
  // The user's defaults, for what the command line leaves open; a value of no use costs a line,
  // never the dictation.
  for (const auto& message : applyUserFiles(options)) {
    writeAll(STDERR_FILENO, "nelo-dictate: " + message + "\n");
  }
  if (options.enrol) return runEnrolment(options, enginePath);
  if (options.learn) return runLearning(options, enginePath);
  if (options.learnTextGiven || options.forgetText) return runTextLearning(options);

  // Opened first, so a file we cannot write costs no dictation.
  auto display = displayFor(options);
  if (options.output) {
    const int file =
        ::open(options.output->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0) {
      writeAll(STDERR_FILENO, "nelo-dictate: cannot write to " + *options.output + ": " +
                                  std::strerror(errno) + "\n");
      return 2;
    }
    auto group = std::make_unique<DisplayGroup>();
    group->add(std::move(display));
    group->add(std::make_unique<TextOutput>(file, std::nullopt));
    display = std::move(group);
  }

  TypedOutput* typed = nullptr;
  if (options.type) {
    auto group = std::make_unique<DisplayGroup>();
    group->add(std::move(display));
    auto output = std::make_unique<TypedOutput>();
    typed = output.get();
    group->add(std::move(output));
    display = std::move(group);
  }

  // Signals are caught before the engine starts, so none is lost in between; and before this run
  // is listed for nelo-dictate --stop.
  Interrupts interrupts;
  const RunningDictation listed;
  // A verdict on a new profile's first dictation, which another host may have run, is told now;
  // one on this dictation, once it is over.
  reportProfileVerdicts({}, STDERR_FILENO);
  const auto onTrial = profilesOnTrial();
  auto started = EngineProcess::start(enginePath, engineArguments(options));
  if (const auto* reason = std::get_if<std::string>(&started)) {
    writeAll(STDERR_FILENO,
             "nelo-dictate: cannot start the engine " + enginePath + ": " + *reason + "\n");
    return 1;
  }
  KeyInput keys(STDIN_FILENO);
  const LoopSettings settings{
      .phrases = options.phrases,
      .stopAfterSeconds = options.stopAfterSeconds,
      .silenceSeconds = options.silenceSeconds,
      .noSpeechSeconds = options.noSpeechSeconds,
      .soundLevel = meterLevel(options.soundLevelDbfs.value_or(kSoundLevelDbfs)),
      .installedLanguages = [&enginePath]() -> std::optional<std::vector<std::string>> {
        const auto report = probeReport(enginePath);
        if (!report) return std::nullopt;
        return installedLanguages(*report);
      },
      .audioServerAnswered = [&enginePath]() -> std::optional<bool> {
        const auto report = probeReport(enginePath);
        if (!report) return std::nullopt;
        return audioServerAnswered(*report);
      }};
  const int status = runDictation(std::move(std::get<EngineProcess>(started)), settings, *display,
                                  keys, interrupts);
  reportProfileVerdicts(onTrial, STDERR_FILENO);
  return status == 0 && typed != nullptr && typed->failed() ? 1 : status;
}
