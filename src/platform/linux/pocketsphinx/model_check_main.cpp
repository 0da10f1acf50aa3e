// nelo-speech-model-check DIRECTORY ACOUSTIC-MODEL DICTIONARY LANGUAGE-MODEL PARENT-PID
//
// Loads a speech model and decodes a moment of silence with it; exits 0 when that works and
// non-zero otherwise. PocketSphinx ends its process with exit(1) on some malformed model files,
// so the engine runs this in a process of its own before it trusts a model from the user's
// directory. It must never outlive the engine, which no longer waits for it once gone.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/pocketsphinx/pocketsphinx_decoder.h"

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  // Killed when the engine's thread that started us ends, with the engine or before it. The
  // engine may already have gone before the signal was asked for: then we have a new parent.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return 2;
  if (std::to_string(::getppid()) != argv[5]) return 2;
  nelo::InstalledModel model;
  model.directory = argv[1];
  model.acousticModel = argv[2];
  model.dictionary = argv[3];
  model.languageModel = argv[4];

  // Only whether the model itself loads: no phrases, so no thread of ours runs should
  // PocketSphinx end the process while it reads a damaged file.
  nelo::DecoderSettings settings;
  settings.spokenPunctuation = std::vector<std::string>{};
  auto decoder = nelo::PocketSphinxDecoder::load(model, settings);
  if (!decoder.ok()) return 1;
  const std::vector<int16_t> silence(1600);
  auto& loaded = *decoder.value();
  if (loaded.startUtterance() || loaded.process(silence) || loaded.endUtterance()) return 1;
  return 0;
}
