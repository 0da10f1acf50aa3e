// nelo-speech-model-check DIRECTORY ACOUSTIC-MODEL DICTIONARY LANGUAGE-MODEL PARENT-PID
//                         [TAG GENERAL-ACOUSTIC-MODEL GENERAL-DICTIONARY GENERAL-LANGUAGE-MODEL]
//
// Loads a speech model and decodes a moment of silence with it. Given the model's language and
// the general model of that language too, when the language is English it also decodes a short
// bundled recording with both and compares what they hear: a damaged model loads, yet hears
// nonsense. PocketSphinx ends its process with exit(1) on some malformed model files, so the
// engine runs this in a process of its own before it trusts a model from the user's directory.
// It must never outlive the engine, which no longer waits for it once gone. Prints what each
// model heard; exits 0 when the model passes, 1 when it does not load or decode, 3 when it hears
// the recording otherwise than the general model, 2 on a wrong call.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/linux/pocketsphinx/model_check_recording.h"
#include "platform/linux/pocketsphinx/model_check_verdict.h"
#include "platform/linux/pocketsphinx/pocketsphinx_decoder.h"
#include "platform/linux/pocketsphinx/sendump_check.h"
#include "platform/linux/pocketsphinx/wav_bytes.h"

namespace {

constexpr int kLoads = 0, kFails = 1, kWrongCall = 2, kHearsOtherwise = 3;

nelo::InstalledModel modelOf(char** files) {
  nelo::InstalledModel model;
  model.acousticModel = files[0];
  model.dictionary = files[1];
  model.languageModel = files[2];
  return model;
}

// What the model hears in the samples, as one utterance; none when it fails. No phrases, so no
// thread of ours runs should PocketSphinx end the process while it reads a damaged file.
std::optional<std::string> hear(const nelo::InstalledModel& model,
                                const std::vector<int16_t>& samples) {
  nelo::DecoderSettings settings;
  settings.spokenPunctuation = std::vector<std::string>{};
  auto decoder = nelo::PocketSphinxDecoder::load(model, settings);
  if (!decoder.ok()) return std::nullopt;
  auto& loaded = *decoder.value();
  // Twice: the first time moves the cepstral mean from the model's (a profile's is its
  // speaker's) to the recording's, so that the second hears the words, not the voice.
  for (int pass = 0; pass < 2; ++pass) {
    if (loaded.startUtterance() || loaded.process(samples) || loaded.endUtterance()) {
      return std::nullopt;
    }
  }
  return loaded.hypothesis();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 10) return kWrongCall;
  // Killed when the engine's thread that started us ends, with the engine or before it. The
  // engine may already have gone before the signal was asked for: then we have a new parent.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return kWrongCall;
  if (std::to_string(::getppid()) != argv[5]) return kWrongCall;
  nelo::silencePocketSphinxLogging();
  nelo::InstalledModel model = modelOf(argv + 2);
  model.directory = argv[1];
  const auto sendump = model.acousticModel / "sendump";
  std::error_code noSendump;
  if (std::filesystem::exists(sendump, noSendump) && !nelo::isWholeSendump(sendump)) {
    return kFails;
  }

  const std::string tag = argc == 10 ? argv[6] : "";
  if (tag.substr(0, tag.find('-')) != nelo::kModelCheckLanguage) {
    if (!hear(model, std::vector<int16_t>(1600))) return kFails;
    return kLoads;
  }
  const auto recording = nelo::wavSamples(nelo::modelCheckRecording());
  if (!recording) return kWrongCall;
  const auto heard = hear(model, *recording);
  if (!heard) return kFails;
  const auto general = hear(modelOf(argv + 7), *recording);
  if (!general) return kWrongCall;
  std::cout << "heard: " << *heard << "\ngeneral model: " << *general << std::endl;
  return nelo::hearsTooFarFromTheGeneralModel(*general, *heard) ? kHearsOtherwise : kLoads;
}
