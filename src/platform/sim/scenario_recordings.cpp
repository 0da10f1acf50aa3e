/*
 * Resolves the recording paths of a scenario against a folder and tries to open each file, so that
 * a bad one is reported at load time. The top-level audio section is handled first, then that of
 * each device. Paths are rewritten in place as they pass, so when a problem is returned the
 * document may already be partly changed.
 */
#include "platform/sim/scenario_recordings.h"

#include <sndfile.h>

namespace nelo::sim {

namespace {

// Opens the recording as the microphone will: a raw file needs its format given.
std::optional<std::string> openProblem(const Json& segment, const std::string& path) {
  // libsndfile wants the format to be zero when it reads a file with a header; only raw data needs
  // it filled in.
  SF_INFO info{};
  if (const auto raw = segment.find("raw"); raw != segment.end() && raw->is_object()) {
    info.samplerate = raw->value("sampleRate", 16000);
    info.channels = raw->value("channels", 1);
    info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16;
  }
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  // No handle exists after a failed open, so the error is asked for with null.
  if (file == nullptr) return std::string(sf_strerror(nullptr));
  sf_close(file);
  return std::nullopt;
}

std::optional<std::string> resolveSegments(Json& audio, const std::filesystem::path& folder,
                                           const std::string& where) {
  if (!audio.is_object()) return std::nullopt;
  const auto segments = audio.find("segments");
  if (segments == audio.end() || !segments->is_array()) return std::nullopt;
  for (size_t i = 0; i < segments->size(); ++i) {
    Json& segment = (*segments)[i];
    const auto file = segment.find("file");
    if (file == segment.end() || !file->is_string()) continue;
    const std::filesystem::path given = file->get<std::string>();
    // With folder /a/b, "../c.wav" becomes /a/c.wav; this works on the text alone, so symbolic
    // links are not followed.
    const std::string path = (given.is_relative() ? folder / given : given).lexically_normal();
    if (auto problem = openProblem(segment, path)) {
      return where + ".segments[" + std::to_string(i) + "].file cannot be played: " + path + ": " +
             *problem;
    }
    *file = path;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> resolveRecordings(Json& document, const std::filesystem::path& folder) {
  if (const auto audio = document.find("audio"); audio != document.end()) {
    if (auto problem = resolveSegments(*audio, folder, "scenario.audio")) return problem;
  }
  const auto devices = document.find("devices");
  if (devices == document.end() || !devices->is_array()) return std::nullopt;
  for (size_t i = 0; i < devices->size(); ++i) {
    Json& device = (*devices)[i];
    // An entry that is no object is treated like a device without audio.
    const auto audio = device.is_object() ? device.find("audio") : device.end();
    if (audio == device.end()) continue;
    const std::string where = "scenario.devices[" + std::to_string(i) + "].audio";
    if (auto problem = resolveSegments(*audio, folder, where)) return problem;
  }
  return std::nullopt;
}

}  // namespace nelo::sim
