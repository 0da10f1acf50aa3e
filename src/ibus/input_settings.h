#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ibus/dictation_key.h"

namespace nelo::ibus {

// What the user set for dictating into fields, in $XDG_CONFIG_HOME/nelo-speech/settings
// (`key = value` lines, `#` comments; unknown keys are for other programs):
//   dictation-key = Ctrl+Shift+Space    the key that starts and stops a dictation
struct InputSettings {
  KeyChord dictationKey = defaultDictationKey();
  // One line for each value that could not be used, naming the file and line, and the default
  // taken instead.
  std::vector<std::string> problems;
};

// Reads the settings file; the defaults when there is none.
InputSettings readInputSettings();
// The same from a settings file of the caller's.
InputSettings readInputSettings(const std::filesystem::path& file);

// The contextual phrases of $XDG_CONFIG_HOME/nelo-speech/phrases, one a line (blank lines are
// left out), sent with every start; none without the file.
std::vector<std::string> readPhrases();

// The language the user last chose in the input method's menu, kept in
// $XDG_CONFIG_HOME/nelo-speech/ibus-language; none when never chosen.
std::optional<std::string> rememberedLanguage();
// Keeps the choice (a private file, replaced in one rename); false when it could not be written.
bool rememberLanguage(const std::string& tag);

}  // namespace nelo::ibus
