// The speech contracts on PocketSphinx.
#include "contract/speech_contract.h"
#include "linux/model_fixtures.h"
#include "linux/recordings.h"
#include "platform/linux/pocketsphinx/pocketsphinx_speech.h"

namespace nelo::test {
namespace {

// Debian's English acoustic model with a vocabulary of the recording's words and one more: it
// loads in a fraction of the time the whole language takes, and the contracts need no more.
std::shared_ptr<TempDir> fiveWordModel() {
  auto models = std::make_shared<TempDir>();
  const fs::path model = models->path() / "en-US";
  fs::create_directories(model);
  fs::create_directory_symlink(kDebianEnglish / "en-us", model / "acoustic");
  writeFile(model / "words.dict",
            "go G OW\nforward F AO R W ER D\nten T EH N\nmeters M IY T ER Z\nstop S T AA P\n");
  writeFile(model / "words.lm",
            "\\data\\\nngram 1=7\n\n\\1-grams:\n-0.8451 </s>\n-99 <s>\n-0.8451 go\n"
            "-0.8451 forward\n-0.8451 ten\n-0.8451 meters\n-0.8451 stop\n\n\\end\\\n");
  return models;
}

SpeechBackend pocketSphinx() {
  return {"Linux",
          [] {
            auto models = fiveWordModel();
            const ModelRoots roots{models->path(), std::nullopt};
            return SpeechRig{models, makePocketSphinxTranscription(roots, AnalyzerSettings{}),
                             makePocketSphinxRecognition(roots, AnalyzerSettings{})};
          },
          // Analyzers and tasks wait for their threads when they are destroyed.
          [] {}, kGoForward.reference, ""};
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Linux, SpeechTranscriptionContract, testing::Values(pocketSphinx()),
                         [](const auto& instance) { return instance.param.name; });
INSTANTIATE_TEST_SUITE_P(Linux, SpeechRecognitionContract, testing::Values(pocketSphinx()),
                         [](const auto& instance) { return instance.param.name; });

}  // namespace nelo::test
