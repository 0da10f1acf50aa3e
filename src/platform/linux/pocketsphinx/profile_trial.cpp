#include "platform/linux/pocketsphinx/profile_trial.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <system_error>

#include "platform/linux/pocketsphinx/wav_bytes.h"
#include "storage/private_files.h"

extern char** environ;

namespace nelo {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTrialSampleRate = 16000;

// Starts the judge in a session of its own, its standard streams on /dev/null, and does not
// wait for it: it outlives the dictation, and nothing it prints may reach the host.
bool startDetached(const std::vector<std::string>& arguments) {
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (auto& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_RDWR, 0);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  const int failed = ::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0;
}

}  // namespace

std::optional<ProfileTrial> ProfileTrial::forModel(const fs::path& trials,
                                                   const InstalledModel& model) {
  // The tag came from a directory name through the tag canonicaliser: letters, digits and
  // hyphens only, so it names a folder under trials and nothing else.
  std::error_code error;
  if (!model.perUser || !fs::is_directory(trials / model.tag, error)) return std::nullopt;
  return ProfileTrial(trials, model.tag);
}

ProfileTrial::ProfileTrial(fs::path trials, std::string tag)
    : trials_(std::move(trials)), tag_(std::move(tag)) {}

void ProfileTrial::hear(std::span<const int16_t> samples) {
  if (tooLong_) return;
  if (samples_.size() + samples.size() > size_t(kMostSeconds * kTrialSampleRate)) {
    tooLong_ = true;
    samples_ = {};
    return;
  }
  samples_.insert(samples_.end(), samples.begin(), samples.end());
}

void ProfileTrial::heard(const std::string& words) {
  const size_t start = words.find_first_not_of(' ');
  if (start == std::string::npos) return;
  words_ += (words_.empty() ? "" : " ") + words.substr(start);
}

void ProfileTrial::judge(const fs::path& judgeProgram, const std::optional<fs::path>& meanCache) {
  if (tooLong_ || words_.empty() || samples_.empty()) return;
  const fs::path pending = trials_ / tag_;
  const fs::path claimed = trials_ / ("." + tag_ + "-" + std::to_string(::getpid()));
  if (::rename(pending.c_str(), claimed.c_str()) != 0) return;
  const fs::path audio = claimed / "dictation.wav";
  std::vector<std::string> arguments{judgeProgram.string(),
                                     "--judge",
                                     "--delete-recordings",
                                     "--tag",
                                     tag_,
                                     "--output",
                                     (trials_ / (tag_ + ".json")).string()};
  if (meanCache) arguments.insert(arguments.end(), {"--mean-cache", meanCache->string()});
  arguments.push_back(audio.string());
  // The words last: the judge reads them beside the audio.
  const auto wav = wavBytes(samples_);
  if (wav && !writePrivateFile(audio, *wav) &&
      !writePrivateFile(claimed / "dictation.txt", words_ + "\n") && startDetached(arguments)) {
    return;  // the judge's now, which deletes it once judged
  }
  std::error_code error;
  for (const char* name : {"dictation.wav", "dictation.txt"}) fs::remove(claimed / name, error);
  // When another enrolment has put a newer profile on trial meanwhile, that one stands.
  if (::rename(claimed.c_str(), pending.c_str()) != 0) fs::remove_all(claimed, error);
}

}  // namespace nelo
