#include "client/dictation_loop.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <nlohmann/json.hpp>

#include "client/terminal_text.h"
#include "host/line_splitter.h"

namespace nelo::client {

namespace {

using host::LineSplitter;

using Clock = std::chrono::steady_clock;

// The wait for any speech that comes with a silence limit, unless told otherwise.
constexpr double kNoSpeechSeconds = 10;

// The state of one run: what the engine said, what we told it, and the clock for
// --stop-after-seconds.
class Loop {
 public:
  Loop(EngineProcess& engine, const LoopSettings& settings, Display& display)
      : engine_(engine), settings_(settings), display_(display) {}

  void onOutput(const std::string& line) {
    const Change change = dictation_.apply(line);
    if (change == Change::phase) onPhase();
    if (change == Change::level && dictation_.level >= settings_.soundLevel) heardSound();
    display_.update(dictation_, change);
  }

  void onKey(Key key, KeyInput::Mode mode) {
    if (key == Key::cancel) return cancel(kCancelledStatus);
    // A script's stop (a line, or the end of its input) is kept until the engine reads
    // commands; Enter on a terminal means nothing before then.
    if (dictation_.phase == Phase::starting && mode == KeyInput::Mode::lines) {
      stopWhenReady_ = true;
    }
    stop();
  }

  void stop() {
    // Before "ready" nothing was started; after a stop or cancel the engine listens no more.
    if (dictation_.phase == Phase::starting || toldToEnd_ || dictation_.ended()) return;
    end(R"({"cmd":"stop"})");
  }

  // `status` is what nelo-dictate exits with once the dictation is cancelled: the first cancel
  // asked for names it.
  void cancel(int status) {
    if (dictation_.ended() || killed_) return;
    if (cancelStatus_ == 0) cancelStatus_ = status;
    if (dictation_.phase == Phase::starting || toldToEnd_) {
      engine_.kill();
      killed_ = true;
      return;
    }
    end(R"({"cmd":"cancel"})");
  }

  // Milliseconds until an automatic stop is due, or -1 for none.
  int pollTimeout() const {
    std::optional<Clock::time_point> next;
    for (const auto& due : {stopAt_, silentUntil_, speechDueBy_}) {
      if (due && (!next || *due < *next)) next = due;
    }
    if (!next) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    return int(std::max<long long>(left.count(), 0));
  }

  void onTime() {
    const auto now = Clock::now();
    for (const auto& due : {stopAt_, silentUntil_, speechDueBy_}) {
      if (due && now >= *due) return stop();  // stop() clears them all
    }
  }

  // The outcome, once the engine has gone.
  int finish(int engineStatus) {
    // We end the engine ourselves only to cancel, so that is what happened.
    if (killed_ && !dictation_.ended()) dictation_.phase = Phase::cancelled;
    if (dictation_.errorCode == "locale_unsupported" && settings_.installedLanguages) {
      dictation_.installedLanguages = settings_.installedLanguages();
    }
    if (dictation_.lacksInputDevice() && settings_.audioServerAnswered) {
      dictation_.audioServerAnswered = settings_.audioServerAnswered();
    }
    display_.finish(dictation_);
    if (dictation_.phase == Phase::cancelled) {
      return cancelStatus_ != 0 ? cancelStatus_ : kCancelledStatus;
    }
    if (dictation_.ended()) return dictation_.phase == Phase::failed ? 1 : 0;
    writeAll(STDERR_FILENO, "nelo-dictate: the engine ended without a result (exit status " +
                                std::to_string(engineStatus) + ")\n");
    return 1;
  }

 private:
  static Clock::duration seconds(double count) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(count));
  }

  void onPhase() {
    if (dictation_.phase == Phase::ready) {
      engine_.send(startCommand(settings_.phrases));
      if (stopWhenReady_) stop();
    }
    if (dictation_.phase == Phase::listening) {
      if (settings_.stopAfterSeconds) stopAt_ = Clock::now() + seconds(*settings_.stopAfterSeconds);
      // Silence counts from the first speech; before it, the longer wait for any speech at all,
      // so that a pause to think before speaking ends nothing.
      if (const auto wait = noSpeechSeconds()) speechDueBy_ = Clock::now() + seconds(*wait);
    }
    if (dictation_.ended()) engine_.closeInput();
  }

  void heardSound() {
    if (dictation_.phase != Phase::listening || toldToEnd_) return;
    speechDueBy_.reset();
    if (settings_.silenceSeconds) {
      silentUntil_ = Clock::now() + seconds(*settings_.silenceSeconds);
    }
  }

  // How long to wait for any speech: as asked, or, with a silence limit, 10 s or that limit if
  // it is longer.
  std::optional<double> noSpeechSeconds() const {
    if (settings_.noSpeechSeconds) return settings_.noSpeechSeconds;
    if (settings_.silenceSeconds) return std::max(kNoSpeechSeconds, *settings_.silenceSeconds);
    return std::nullopt;
  }

  // Sends the command that ends the dictation; the engine reads nothing after it, so the input
  // can close at once.
  void end(const char* command) {
    engine_.send(command);
    engine_.closeInput();
    toldToEnd_ = true;
    stopAt_.reset();
    silentUntil_.reset();
    speechDueBy_.reset();
  }

  EngineProcess& engine_;
  const LoopSettings& settings_;
  Display& display_;
  Dictation dictation_;
  bool toldToEnd_ = false;
  bool killed_ = false;
  bool stopWhenReady_ = false;  // a script asked to stop before the engine read commands
  int cancelStatus_ = 0;        // the exit status of the first cancel asked for
  std::optional<Clock::time_point> stopAt_;
  std::optional<Clock::time_point> silentUntil_;  // when --silence stops, unless sound comes
  std::optional<Clock::time_point> speechDueBy_;  // when --no-speech stops, unless sound comes
};

// Reads what is waiting on a non-blocking descriptor into the splitter's lines; false at its end.
bool drain(int fd, LineSplitter& splitter, std::vector<std::string>& lines) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      for (auto& line : splitter.append({buffer, size_t(got)})) lines.push_back(std::move(line));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return true;
    if (auto rest = splitter.rest(); !rest.empty()) lines.push_back(std::move(rest));
    return false;
  }
}

}  // namespace

std::string startCommand(const std::vector<std::string>& phrases) {
  nlohmann::json command = {{"cmd", "start"}};
  if (!phrases.empty()) command["contextualStrings"] = phrases;
  return command.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int runDictation(EngineProcess& engine, const LoopSettings& settings, Display& display,
                 KeyInput& keys, Interrupts& interrupts) {
  Loop loop(engine, settings, display);
  display.update(Dictation{}, Change::phase);  // waiting for the microphone, until "ready"
  LineSplitter output, errors;
  bool outputOpen = true, errorsOpen = true;
  while (outputOpen || errorsOpen) {
    std::vector<pollfd> fds = {{interrupts.fd(), POLLIN, 0}};
    const auto watch = [&fds](bool open, int fd) {
      fds.push_back({open ? fd : -1, POLLIN, 0});  // a negative descriptor is skipped
    };
    watch(keys.open(), keys.fd());
    watch(outputOpen, engine.output());
    watch(errorsOpen, engine.errors());
    if (::poll(fds.data(), fds.size(), loop.pollTimeout()) < 0 && errno != EINTR) {
      engine.kill();  // we can no longer follow it
      break;
    }

    const auto arrived = interrupts.take();
    // The shells' status for a program a signal ended: 128 and its number (130 for Ctrl-C).
    for (int i = arrived.interrupts; i > 0; --i) loop.cancel(128 + arrived.firstInterrupt);
    if (arrived.stopRequested) loop.stop();
    if (arrived.resized) display.resized();
    if (fds[1].revents != 0) {
      for (Key key : keys.read()) loop.onKey(key, keys.mode());
    }
    std::vector<std::string> lines;
    if (fds[2].revents != 0) outputOpen = drain(engine.output(), output, lines);
    for (const auto& line : lines) loop.onOutput(line);
    lines.clear();
    if (fds[3].revents != 0) errorsOpen = drain(engine.errors(), errors, lines);
    for (const auto& line : lines) display.note(line);
    loop.onTime();
  }
  return loop.finish(engine.wait());
}

}  // namespace nelo::client
