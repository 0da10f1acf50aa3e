#include "client/file_defaults.h"

#include <algorithm>

namespace nelo::client {

namespace {

// A key of the settings file, the option it stands for, and whether the command line gave that.
struct FileKey {
  const char* key;
  const char* flag;
  bool (*given)(const Options&);
};

constexpr FileKey kFileKeys[] = {
    {"language", "--locale", [](const Options& o) { return o.locale.has_value(); }},
    {"device", "--device", [](const Options& o) { return o.device.has_value(); }},
    {"silence", "--silence", [](const Options& o) { return o.silenceSeconds.has_value(); }},
    {"no-speech", "--no-speech", [](const Options& o) { return o.noSpeechSeconds.has_value(); }},
    {"silence-level", "--silence-level",
     [](const Options& o) { return o.soundLevelDbfs.has_value(); }},
};

}  // namespace

std::vector<std::string> applyFileDefaults(Options& options, const UserSettings& settings,
                                           const UserPhrases& phrases) {
  std::vector<std::string> messages = settings.problems;
  // In the file's order, so that the messages follow it; a key given twice counts once, last.
  for (const Setting& setting : settings.settings) {
    const auto known = std::ranges::find(kFileKeys, setting.key, &FileKey::key);
    if (known == std::end(kFileKeys) || settings.find(setting.key) != &setting) continue;
    if (setting.value.empty() || known->given(options)) continue;
    if (auto error = setOption(options, known->flag, setting.value)) {
      messages.push_back(settings.placeOf(setting) + ": " + setting.key + " " + *error +
                         "; its default is used");
    }
  }
  messages.insert(messages.end(), phrases.problems.begin(), phrases.problems.end());
  if (options.phrases.empty()) options.phrases = phrases.phrases;
  return messages;
}

std::vector<std::string> applyUserFiles(Options& options) {
  const auto settings = userSettingsFile();
  const auto phrases = userPhrasesFile();
  return applyFileDefaults(options, settings ? readUserSettings(*settings) : UserSettings{},
                           phrases ? readUserPhrases(*phrases) : UserPhrases{});
}

}  // namespace nelo::client
