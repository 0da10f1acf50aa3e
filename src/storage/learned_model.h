#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"

namespace nelo {

// What nelo-dictate --learn-text learnt of a user's writing in one language, as the engine reads
// it at the start of every dictation: an n-gram model of the words they write (ARPA text, the
// form PocketSphinx reads), and the spellings they give words that are not written in lower
// case ("kubernetes" as "Kubernetes"), so that a final text spells them so.
struct LearnedModel {
  std::string languageTag;  // BCP-47, as the model catalogue names the model it was learnt for
  std::vector<std::pair<std::string, std::string>> spellings;  // heard word, written form
  std::string arpa;
};

// The file of the learned model for a language (learnedLanguageModelFile: in its language's
// folder of the learned data, $XDG_DATA_HOME/nelo-speech/learned/<tag>/, apart from the per-user
// acoustic model that enrolment replaces), and beside it the one it replaced, which --undo brings
// back. None without a home, or for a tag that names no language.
std::optional<std::filesystem::path> learnedModelFile(std::string_view languageTag);
std::optional<std::filesystem::path> previousLearnedModelFile(std::string_view languageTag);

// Puts a new learned model in place for its language in one rename, keeping the one it
// replaces as the previous one (hard-linked aside first, so that a kill at any step leaves a
// whole model in place), in private folders and files (0700, 0600).
MaybeError installLearnedModel(const LearnedModel& model);

// Swaps the learned model and the previous one in one step, so that a second undo takes the
// first back; brings the previous one back when there is none in place. Why nothing could be,
// when nothing was.
MaybeError undoLearnedModel(std::string_view languageTag);

// Removes the learned model and the previous one. True when there was something to remove.
Expected<bool> forgetLearnedModel(std::string_view languageTag);

// The file's bytes: a header naming the format and the language, a checksum of the rest, the
// spellings, then the ARPA text.
std::string encodeLearnedModel(const LearnedModel& model);

// Reads the bytes back, every one of them checked: the header and the language, the checksum, and
// an ARPA text whose counts, numbers and words are well formed (no control character, NUL or
// white space inside a word; every n-gram's words among the unigrams), so that nothing damaged,
// foreign or hostile reaches the recogniser's reader. The error says which, for a note.
Expected<LearnedModel> decodeLearnedModel(std::string_view bytes, std::string_view languageTag);

// Reads the file (at most kLargestLearnedModel bytes) and decodes it. None when there is no
// file; an error when it cannot be read or does not decode.
constexpr size_t kLargestLearnedModel = size_t(64) << 20;
Expected<std::optional<LearnedModel>> readLearnedModel(const std::filesystem::path& file,
                                                       std::string_view languageTag);

}  // namespace nelo
