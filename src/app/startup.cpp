#include "app/startup.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "app/command_intake.h"
#include "app/globals.h"
#include "app/protocol_outlet.h"
#include "base/bcp47.h"
#include "base/task_runner.h"
#include "probe/probe.h"
#include "protocol/event_channel.h"
#include "session/analyzer_session.h"
#include "session/legacy_session.h"

namespace nelo {

namespace {

[[noreturn]] void parkMainThread() {
  for (;;) pause();
}

// The session reports to the host through the one outlet that writes standard output and ends
// the process after the dictation's last line.
std::shared_ptr<DictationSession> makeSession(Platform& platform) {
  static ProtocolOutlet outlet;  // lives as long as the process, as the session does
  SessionSetup setup{platform, outlet, locale, deviceUID};
  if (platform.operatingSystemVersion().isAtLeast26()) {
    return AnalyzerSession::make(std::move(setup));
  }
  return LegacySession::make(std::move(setup));
}

}  // namespace

std::optional<std::string> operandOf(const std::vector<std::string>& args,
                                     std::string_view option) {
  const auto found = std::find(args.begin(), args.end(), option);
  if (found == args.end() || std::next(found) == args.end()) return std::nullopt;
  return *std::next(found);
}

void runProcess(int argc, char** argv, Platform& platform) {
  // A host that closes its end of our output must not kill us mid-dictation: writes fail instead.
  std::signal(SIGPIPE, SIG_IGN);

  arguments.assign(argv, argv + argc);
  if (std::find(arguments.begin(), arguments.end(), "--probe") != arguments.end()) {
    startTask([&platform] { emitAndExit(runProbe(platform), 0); });
    parkMainThread();
  }

  // With no locale set at all, the system runs in the C locale.
  localeTag = bcp47(Locale{platform.currentLocaleIdentifier().value_or("C")});
  if (auto tag = operandOf(arguments, "--locale")) localeTag = *tag;
  locale = Locale{localeTag};
  deviceUID = operandOf(arguments, "--device");
  session = makeSession(platform);

  startTask([&platform] { runIntake(platform.microphonePermission()); });
  parkMainThread();
}

}  // namespace nelo
