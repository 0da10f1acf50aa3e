// The yardstick: decodes each recording straight with PocketSphinx, as pocketsphinx_continuous
// does with -infile (a fresh decoder per recording, the library's default settings, utterances
// cut by its voice activity detector), and prints the word error rate and the CPU time per
// second of audio. Nothing of the engine is used.
//
//   pocketsphinx-direct CORPUS.tsv...

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "corpus.h"
#include "word_error_rate.h"

namespace {

double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

const std::string kModel = "/usr/share/pocketsphinx/model/en-us";

std::string decode(const std::vector<int16_t>& samples) {
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", (kModel + "/en-us").c_str(),
                                 "-lm", (kModel + "/en-us.lm.bin").c_str(), "-dict",
                                 (kModel + "/cmudict-en-us.dict").c_str(), nullptr);
  ps_decoder_t* ps = ps_init(config);
  std::string text;
  auto append = [&] {
    const char* hyp = ps_get_hyp(ps, nullptr);
    if (hyp && *hyp) text += (text.empty() ? "" : " ") + std::string(hyp);
  };
  ps_start_utt(ps);
  bool started = false;
  for (size_t at = 0; at < samples.size(); at += 2048) {
    const size_t count = std::min<size_t>(2048, samples.size() - at);
    ps_process_raw(ps, samples.data() + at, count, FALSE, FALSE);
    const bool inSpeech = ps_get_in_speech(ps) != 0;
    if (inSpeech) started = true;
    if (!inSpeech && started) {
      ps_end_utt(ps);
      append();
      ps_start_utt(ps);
      started = false;
    }
  }
  ps_end_utt(ps);
  if (started) append();
  ps_free(ps);
  cmd_ln_free_r(config);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  err_set_logfp(nullptr);
  size_t errors = 0;
  size_t words = 0;
  double audioSeconds = 0;
  const double cpuBefore = cpuSeconds();
  for (int i = 1; i < argc; ++i) {
    for (const auto& recording : nelo::bench::readCorpus(argv[i])) {
      const auto samples = nelo::bench::readSamples(recording.path);
      const std::string text = decode(samples);
      const size_t fileErrors = nelo::test::wordErrors(recording.reference, text);
      errors += fileErrors;
      words += nelo::test::wordsOf(recording.reference).size();
      audioSeconds += double(samples.size()) / 16000.0;
      std::printf("%2zu  %s\n    %s\n", fileErrors, recording.path.c_str(), text.c_str());
    }
  }
  const double cpu = cpuSeconds() - cpuBefore;
  std::printf(
      "\ndirect: WER %.1f %% (%zu/%zu), CPU %.3f s per audio s (%.1f s over %.1f s, "
      "model loads included)\n",
      100.0 * double(errors) / double(words), errors, words, cpu / audioSeconds, cpu, audioSeconds);
  return 0;
}
