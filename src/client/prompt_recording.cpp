/*
 * Runs the recorder as a child process for one reading and boils its JSON event lines, the
 * speaker's keys and the interrupts down to one PromptTake. A single poll loop waits on all three.
 * Keys and interrupts do not end the loop themselves: they ask the recorder to stop, and the loop
 * goes on until its closing event arrives or its output ends. The request is applied only after
 * the process has been waited for, so an unwanted file is not removed under a recorder still
 * writing it.
 */
#include "client/prompt_recording.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "host/engine_process.h"
#include "host/line_splitter.h"

namespace nelo::client {

namespace {

using host::EngineProcess;
using host::LineSplitter;

using Kind = PromptTake::Kind;

// Follows the recorder's events; sets `take` once it has said its last.
bool applyEvent(const std::string& line, EnrolView& view, PromptTake& take) {
  // Parsed with exceptions off: a malformed line gives a value that is no object and is skipped
  // like an unknown event.
  const auto event = nlohmann::json::parse(line, nullptr, false);
  if (!event.is_object() || !event.contains("type") || !event["type"].is_string()) return false;
  const std::string type = event["type"];
  if (type == "state" && event.value("state", "") == "listening") view.listening();
  if (type == "level" && event.contains("value") && event["value"].is_number()) {
    view.level(event["value"].get<double>());
  }
  if (type == "recorded") {
    take.seconds = event.value("seconds", 0.0);
    return true;
  }
  if (type == "error") {
    take.kind = Kind::failed;
    take.error = event.value("message", "the recorder failed");
    return true;
  }
  return false;
}

}  // namespace

PromptTake recordPrompt(const std::string& recorder, const std::optional<std::string>& device,
                        const std::filesystem::path& file, EnrolInput& input,
                        Interrupts& interrupts, EnrolView& view) {
  std::vector<std::string> args;
  if (device) args = {"--device", *device};
  args.push_back(file.string());
  auto started = EngineProcess::start(recorder, args);
  if (auto* reason = std::get_if<std::string>(&started)) {
    return {Kind::failed, 0, "cannot start " + recorder + ": " + *reason};
  }
  auto& process = std::get<EngineProcess>(started);

  // What the speaker asked for, once the recorder has been told to stop.
  std::optional<Kind> wanted;
  PromptTake take{Kind::recorded, 0, {}};
  bool done = false;
  LineSplitter lines;
  // The first request wins and stop is sent once: redo followed by quit stays redo.
  auto ask = [&](Kind kind) {
    if (wanted) return;
    wanted = kind;
    process.send("stop\n");
    process.closeInput();
  };
  while (!done) {
    // Poll skips a negative descriptor, so after a request further keys stay unread here, and an
    // input that has ended cannot wake the loop over and over.
    pollfd fds[3] = {{process.output(), POLLIN, 0},
                     {wanted ? -1 : input.fd(), POLLIN, 0},
                     {interrupts.fd(), POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0 && errno != EINTR) break;
    if (fds[2].revents) {
      if (interrupts.take().interrupts > 0) ask(Kind::quit);
    }
    if (fds[1].revents) {
      for (const EnrolKey key : input.read()) {
        if (key == EnrolKey::next) ask(Kind::recorded);
        if (key == EnrolKey::redo) ask(Kind::redo);
        if (key == EnrolKey::finish) ask(Kind::finish);
        if (key == EnrolKey::quit) ask(Kind::quit);
      }
      if (input.ended()) ask(Kind::quit);
    }
    if (fds[0].revents) {
      char buffer[4096];
      const ssize_t got = ::read(process.output(), buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        if (take.kind != Kind::failed && !done)
          take = {Kind::failed, 0, "the recorder ended early"};
        break;
      }
      for (const auto& line : lines.append(std::string_view(buffer, size_t(got)))) {
        if (applyEvent(line, view, take)) done = true;
      }
    }
  }
  const int status = process.wait();
  // A failure outranks a request: quit followed by an error event returns failed.
  if (take.kind == Kind::failed) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return take;
  }
  if (status != 0 && !wanted) return {Kind::failed, 0, "the recorder failed"};
  // With redo asked and 3.2 seconds reported, the take becomes redo and its file goes; without a
  // request it counts as recorded.
  take.kind = wanted.value_or(Kind::recorded);
  if (take.kind != Kind::recorded) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
  return take;
}

}  // namespace nelo::client
