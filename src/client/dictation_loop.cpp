#include "client/dictation_loop.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "client/terminal_text.h"
#include "host/dictation_run.h"

namespace nelo::client {

namespace {

using host::DictationRun;

using Clock = std::chrono::steady_clock;

// The wait for any speech that comes with a silence limit, unless told otherwise.
constexpr double kNoSpeechSeconds = 10;

// What nelo-dictate adds to the run of a dictation: the keys, the signals, the automatic stops
// and the display.
class Loop {
 public:
  Loop(DictationRun& run, const LoopSettings& settings, Display& display)
      : run_(run), settings_(settings), display_(display) {}

  void onOutput() {
    run_.readOutput([this](Change change) {
      if (change == Change::phase) onPhase();
      if (change == Change::level && dictation().level >= settings_.soundLevel) heardSound();
      display_.update(dictation(), change);
    });
  }

  void onKey(Key key, KeyInput::Mode mode) {
    if (key == Key::cancel) return cancel(kCancelledStatus);
    // A script's stop (a line, or the end of its input) is kept until the engine reads
    // commands; Enter on a terminal means nothing before then.
    if (dictation().phase == Phase::starting && mode == KeyInput::Mode::lines) return end(true);
    stop();
  }

  // Before "ready" nothing was started: a stop from the keyboard or a signal means nothing yet.
  void stop() {
    if (dictation().phase != Phase::starting) end(true);
  }

  // `status` is what nelo-dictate exits with once the dictation is cancelled: the first cancel
  // asked for names it.
  void cancel(int status) {
    if (dictation().ended()) return;
    if (cancelStatus_ == 0) cancelStatus_ = status;
    end(false);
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
  int finish() {
    const int engineStatus = run_.finish();
    Dictation dictation = run_.dictation();
    if (dictation.errorCode == "locale_unsupported" && settings_.installedLanguages) {
      dictation.installedLanguages = settings_.installedLanguages();
    }
    if (dictation.lacksInputDevice() && settings_.audioServerAnswered) {
      dictation.audioServerAnswered = settings_.audioServerAnswered();
    }
    display_.finish(dictation);
    if (dictation.phase == Phase::cancelled) {
      return cancelStatus_ != 0 ? cancelStatus_ : kCancelledStatus;
    }
    if (dictation.ended()) return dictation.phase == Phase::failed ? 1 : 0;
    writeAll(STDERR_FILENO, "nelo-dictate: the engine ended without a result (exit status " +
                                std::to_string(engineStatus) + ")\n");
    return 1;
  }

 private:
  static Clock::duration seconds(double count) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(count));
  }

  const Dictation& dictation() const { return run_.dictation(); }

  void onPhase() {
    if (dictation().phase == Phase::listening && !run_.toldToEnd()) {
      if (settings_.stopAfterSeconds) stopAt_ = Clock::now() + seconds(*settings_.stopAfterSeconds);
      // Silence counts from the first speech; before it, the longer wait for any speech at all,
      // so that a pause to think before speaking ends nothing.
      if (const auto wait = noSpeechSeconds()) speechDueBy_ = Clock::now() + seconds(*wait);
    }
  }

  void heardSound() {
    if (dictation().phase != Phase::listening || run_.toldToEnd()) return;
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

  // Stops or cancels the run; no automatic stop is due after either.
  void end(bool keepText) {
    keepText ? run_.stop() : run_.cancel();
    stopAt_.reset();
    silentUntil_.reset();
    speechDueBy_.reset();
  }

  DictationRun& run_;
  const LoopSettings& settings_;
  Display& display_;
  int cancelStatus_ = 0;  // the exit status of the first cancel asked for
  std::optional<Clock::time_point> stopAt_;
  std::optional<Clock::time_point> silentUntil_;  // when --silence stops, unless sound comes
  std::optional<Clock::time_point> speechDueBy_;  // when --no-speech stops, unless sound comes
};

}  // namespace

int runDictation(EngineProcess engine, const LoopSettings& settings, Display& display,
                 KeyInput& keys, Interrupts& interrupts) {
  DictationRun run(std::move(engine), settings.phrases);
  Loop loop(run, settings, display);
  display.update(Dictation{}, Change::phase);  // waiting for the microphone, until "ready"
  while (run.running()) {
    // A negative descriptor is skipped.
    std::vector<pollfd> fds = {{interrupts.fd(), POLLIN, 0},
                               {keys.open() ? keys.fd() : -1, POLLIN, 0},
                               {run.output(), POLLIN, 0},
                               {run.errors(), POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), loop.pollTimeout()) < 0 && errno != EINTR) {
      run.abandon();  // we can no longer follow it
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
    if (fds[2].revents != 0) loop.onOutput();
    if (fds[3].revents != 0)
      run.readErrors([&display](std::string_view line) { display.note(line); });
    loop.onTime();
  }
  return loop.finish();
}

}  // namespace nelo::client
