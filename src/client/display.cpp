#include "client/display.h"

#include <string>

#include "client/device_list.h"
#include "client/terminal_text.h"

namespace nelo::client {

namespace {

// What to do about a language without a model, when the engine has told which ones it has.
std::string languageHint(const Dictation& dictation) {
  // The hint needs both this error code and a known list; a list that is known but empty gets its
  // own text below.
  if (dictation.errorCode != "locale_unsupported" || !dictation.installedLanguages) return "";
  const auto& languages = *dictation.installedLanguages;
  if (languages.empty()) {
    return "\nno language is installed: see \"Language models\" in nelo-speech's README";
  }
  std::string names;
  for (const auto& language : languages) names += (names.empty() ? "" : ", ") + language;
  // For en-US and de-DE this gives "installed languages: en-US, de-DE (use --locale en-US)", on a
  // line of its own.
  return "\ninstalled languages: " + names + " (use --locale " + languages.front() + ")";
}

// What to do about a missing input device, when the engine's probe has told whether an audio
// server answers.
std::string deviceHint(const Dictation& dictation) {
  if (!dictation.lacksInputDevice() || !dictation.audioServerAnswered) return "";
  return std::string("\n") + (*dictation.audioServerAnswered ? kNoMicrophone : kNoAudioServer);
}

}  // namespace

void DisplayGroup::update(const Dictation& dictation, Change change) {
  for (auto& display : displays_) display->update(dictation, change);
}

void DisplayGroup::note(std::string_view line) {
  for (auto& display : displays_) display->note(line);
}

void DisplayGroup::resized() {
  for (auto& display : displays_) display->resized();
}

void DisplayGroup::finish(const Dictation& dictation) {
  for (auto& display : displays_) display->finish(dictation);
}

std::string outcomeLine(const Dictation& dictation) {
  switch (dictation.phase) {
    case Phase::finished:
      return "final: " + printable(dictation.transcript);
    case Phase::cancelled:
      return "cancelled";
    case Phase::failed:
      return "error: " + printable(dictation.errorMessage) + " (" + printable(dictation.errorCode) +
             ")" + languageHint(dictation) + deviceHint(dictation);
    default:
      return "";
  }
}

}  // namespace nelo::client
