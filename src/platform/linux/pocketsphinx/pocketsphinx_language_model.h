#pragma once

#include <filesystem>
#include <vector>

// PocketSphinx's C types, kept out of every file that does not call it.
struct ps_decoder_s;
struct cmd_ln_s;
struct ngram_model_s;

namespace nelo {

// The language model a decoder searches with: the model's general one, mixed with the small model
// of each list of phrases (PhraseModels; phraseWeight is each one's share). Each list is a model
// of its own, so that one list's words do not dilute another's however long it grows. Takes the
// phrase models' references; when they cannot be mixed, the general model serves alone, since
// phrases only ever help. Returns a new reference, or null when the general model cannot be read.
ngram_model_s* readLanguageModel(ps_decoder_s* decoder, cmd_ln_s* config,
                                 const std::filesystem::path& general,
                                 std::vector<ngram_model_s*> phraseModels, float phraseWeight);

}  // namespace nelo
