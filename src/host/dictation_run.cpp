/*
 * Drives one engine from start to exit: reads its two outputs, feeds each line to
 * Dictation::apply, and answers phase changes with commands. drain empties a descriptor and tells
 * whether it is still open; readOutput lets onPhase act before the caller hears of the change.
 * stop and cancel choose between waiting, sending a command and killing by the phase and by the
 * flags that stop, end and abandon set.
 */
#include "host/dictation_run.h"

#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>

namespace nelo::host {

namespace {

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
    // Nothing more is waiting for now, but the descriptor is still open. Any other error counts as
    // the end, like a read of 0.
    if (got < 0 && errno == EAGAIN) return true;
    // A last line without a line feed would otherwise be lost.
    if (auto rest = splitter.rest(); !rest.empty()) lines.push_back(std::move(rest));
    return false;
  }
}

}  // namespace

std::string startCommand(const std::vector<std::string>& phrases) {
  nlohmann::json command = {{"cmd", "start"}};
  if (!phrases.empty()) command["contextualStrings"] = phrases;
  // Invalid UTF-8 in a phrase is replaced; dump would throw on it by default.
  return command.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::variant<DictationRun, std::string> DictationRun::start(const std::string& path,
                                                            const std::vector<std::string>& args,
                                                            std::vector<std::string> phrases) {
  auto started = EngineProcess::start(path, args);
  if (auto* reason = std::get_if<std::string>(&started)) return std::move(*reason);
  return DictationRun(std::move(std::get<EngineProcess>(started)), std::move(phrases));
}

DictationRun::DictationRun(EngineProcess engine, std::vector<std::string> phrases)
    : engine_(std::move(engine)), phrases_(std::move(phrases)) {}

void DictationRun::readOutput(const std::function<void(Change)>& changed) {
  if (!outputOpen_) return;
  std::vector<std::string> lines;
  outputOpen_ = drain(engine_.output(), outputLines_, lines);
  for (const auto& line : lines) {
    const Change change = dictation_.apply(line);
    if (change == Change::phase) onPhase();
    changed(change);
  }
}

void DictationRun::readErrors(const std::function<void(std::string_view)>& line) {
  if (!errorsOpen_) return;
  std::vector<std::string> lines;
  errorsOpen_ = drain(engine_.errors(), errorLines_, lines);
  for (const auto& each : lines) line(each);
}

void DictationRun::onPhase() {
  if (dictation_.phase == Phase::ready) {
    engine_.send(startCommand(phrases_));
    // The kept stop goes after "start", and the phase is no longer starting, so stop() now sends
    // it.
    if (stopWhenReady_) stop();
  }
  if (dictation_.ended()) engine_.closeInput();
}

void DictationRun::stop() {
  if (toldToEnd() || dictation_.ended()) return;
  if (dictation_.phase == Phase::starting) {
    stopWhenReady_ = true;
    return;
  }
  end(R"({"cmd":"stop"})");
}

void DictationRun::cancel() {
  if (dictation_.ended() || killed_) return;
  // After a stop the input is closed and no command can follow, so a cancel then kills the engine.
  if (dictation_.phase == Phase::starting || toldToEnd_) return abandon();
  end(R"({"cmd":"cancel"})");
}

void DictationRun::end(const char* command) {
  engine_.send(command);
  engine_.closeInput();
  toldToEnd_ = true;
}

int DictationRun::finish() {
  const int status = engine_.wait();
  // An outcome read before the kill stands.
  if (killed_ && !dictation_.ended()) dictation_.phase = Phase::cancelled;
  return status;
}

}  // namespace nelo::host
