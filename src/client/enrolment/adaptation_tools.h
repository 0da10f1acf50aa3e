#pragma once

#include <filesystem>
#include <string>
#include <variant>

namespace nelo::client {

// Where the programs that adapt a model live. Debian keeps sphinxtrain's in
// /usr/lib/sphinxtrain, off the PATH; the feature extractor and the model definition converter
// are on it; the engine's replay tool, which decodes recordings as dictations, is among its own
// helpers.
struct AdaptationTools {
  std::filesystem::path bw;                // counts how the speech fits the model (sphinxtrain)
  std::filesystem::path mllrSolve;         // a linear transform of the means from those counts
  std::filesystem::path mllrTransform;     // applies that transform to the means
  std::filesystem::path mapAdapt;          // moves every parameter towards the speech
  std::filesystem::path mkSendump;         // quantises mixture weights for PocketSphinx
  std::filesystem::path featureExtractor;  // sphinx_fe (sphinxbase-utils)
  std::filesystem::path mdefConvert;       // pocketsphinx_mdef_convert (pocketsphinx)
  std::filesystem::path replay;            // nelo-speech-replay (nelo-speech)
};

// The tools, looked for in `sphinxtrainDirectory`, on the PATH and at `replay`; when one is
// missing, a message that names the Debian package to install.
std::variant<AdaptationTools, std::string> findAdaptationTools(
    const std::filesystem::path& sphinxtrainDirectory, const std::filesystem::path& replay);

// /usr/lib/sphinxtrain, or $NELO_SPHINXTRAIN_DIR when set (for a build of the tools elsewhere).
std::filesystem::path defaultSphinxtrainDirectory();

}  // namespace nelo::client
