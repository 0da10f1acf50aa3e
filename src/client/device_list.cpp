/*
 * Turns the engine's probe report into aligned text lines, or into exit status 1 when there is no
 * report or no audio server.
 */
#include "client/device_list.h"

#include <unistd.h>

#include "client/probe_report.h"
#include "client/terminal_text.h"

namespace nelo::client {

using Json = nlohmann::json;

const char* const kNoAudioServer =
    "no audio server answers: start PulseAudio or PipeWire\n"
    "(most desktops start one by themselves; `pactl info` tells whether one runs)";
const char* const kNoMicrophone =
    "the audio server has no microphone: connect one, or enable it\n"
    "(`pactl list short sources` lists what the server has)";

bool audioServerAnswered(const Json& availability) {
  // A report that is not an object, or has no "mic", counts as answered.
  return !availability.is_object() || availability.value("mic", "") != "undetermined";
}

std::string deviceLines(const Json& availability) {
  const auto devices =
      availability.is_object() ? availability.value("inputDevices", Json::array()) : Json::array();
  std::vector<std::pair<std::string, std::string>> rows;
  size_t uidWidth = 0;
  for (const auto& device : devices) {
    if (!device.is_object()) continue;
    const std::string marker = device.value("isDefault", false) ? "* " : "  ";
    // Made printable before it is measured, so the column width fits what is written.
    const std::string uid = printable(device.value("uid", ""));
    uidWidth = std::max(uidWidth, displayWidth(uid));
    rows.emplace_back(marker + uid, printable(device.value("name", "")));
  }
  if (rows.empty()) return "no input devices\n";
  std::string lines;
  for (const auto& [uid, name] : rows) {
    // Here `uid` includes the two-column marker, which `uidWidth` leaves out; the other 2 is the
    // gap. With ids 4 and 6 wide, the shorter gets 6 + 4 - 6 = 4 spaces, the longer 2.
    const size_t padding = uidWidth + 2 + 2 - displayWidth(uid);
    lines += uid + std::string(padding, ' ') + name + "\n";
  }
  return lines;
}

int listDevices(const std::string& enginePath, int output) {
  const auto report = probeReport(enginePath);
  if (!report) return 1;
  // Checked before the list, since an empty one would say only "no input devices" and exit with 0.
  if (!audioServerAnswered(*report)) {
    writeAll(STDERR_FILENO, std::string("nelo-dictate: ") + kNoAudioServer + "\n");
    return 1;
  }
  writeAll(output, deviceLines(*report));
  return 0;
}

}  // namespace nelo::client
