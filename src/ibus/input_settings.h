#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ibus/dictation_key.h"

namespace nelo::ibus {

// What the user set for dictating into fields, in the settings file that nelo-speech's front ends
// share ($XDG_CONFIG_HOME/nelo-speech/settings, src/storage/settings.h):
//   dictation-key = Ctrl+Shift+Space    the key that starts and stops a dictation
//   language = en-GB                    the language, until one is chosen in the menu
//   device = <uid>                      the microphone, as `nelo-speech --probe` lists it
struct InputSettings {
  KeyChord dictationKey = defaultDictationKey();
  std::optional<std::string> language;
  std::optional<std::string> device;
  // One line for each value that could not be used, naming the file and line, and the default
  // taken instead; the reader's own problems first.
  std::vector<std::string> problems;
};

// Reads the user's settings file; the defaults when there is none.
InputSettings readInputSettings();
// The same from a settings file of the caller's.
InputSettings readInputSettings(const std::filesystem::path& file);

// The contextual phrases of the user's phrases file ($XDG_CONFIG_HOME/nelo-speech/phrases), sent
// with every start; none without the file. What the reader could not use goes to `problems`.
std::vector<std::string> readPhrases(std::vector<std::string>* problems = nullptr);

// The language the user last chose in the input method's menu, kept in
// $XDG_CONFIG_HOME/nelo-speech/ibus-language; none when never chosen.
std::optional<std::string> rememberedLanguage();
// Keeps the choice (a private file, replaced in one rename); false when it could not be written.
bool rememberLanguage(const std::string& tag);

}  // namespace nelo::ibus
