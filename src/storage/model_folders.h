#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nelo {

// The files PocketSphinx needs for one language.
struct ModelFiles {
  std::filesystem::path acousticModel;  // a folder: feat.params, mdef, means, variances, ...
  std::filesystem::path dictionary;
  std::filesystem::path languageModel;
};

// A complete model folder and the language its name stands for.
struct ModelFolder {
  std::string tag;  // BCP-47, canonical (languageOfFolderName)
  std::filesystem::path folder;
  ModelFiles files;
};

// The system's models: the build's NELO_POCKETSPHINX_MODEL_DIR, Debian's
// /usr/share/pocketsphinx/model unless configured otherwise.
std::filesystem::path systemModelsFolder();

// The model files in one language folder, or none when any of them is missing. The one rule of
// what makes a model complete, for the engine and every front end alike. The layout is that of
// Debian's models: a subfolder with the acoustic model (feat.params, mdef, means, variances,
// transition_matrices, and sendump or mixture_weights), a "*.dict" pronunciation dictionary and
// a "*.lm.bin" or "*.lm" language model ("*-phone.*" models are phonetic, not language
// models). A file counts when it is readable and not empty (an interrupted copy leaves empty
// files); of several candidates the first by name is taken, whatever the file system's order.
std::optional<ModelFiles> readModelFolder(const std::filesystem::path& folder);

// The complete models under `root`, one per language, ordered by tag. Two folders of the same
// language ("en-us" and "en-US"): the one whose name is the canonical tag wins, else the first
// by name. Only what is found on disk is listed: no path is built from a requested language.
std::vector<ModelFolder> modelFoldersIn(const std::filesystem::path& root);

// Of the models under `root`, the one that best serves the requested language (bestMatchingTag:
// "en", "en_US" and "en-us" all reach "en-US"), or none.
std::optional<ModelFolder> findModelFolder(const std::filesystem::path& root,
                                           const std::string& requested);

}  // namespace nelo
