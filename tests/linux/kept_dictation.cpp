#include "kept_dictation.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "client/enrolment/kept_dictations.h"
#include "model_fixtures.h"
#include "recordings.h"

namespace nelo::test {

namespace fs = std::filesystem;

namespace {

const fs::path kDictionary = kDebianEnglish / "cmudict-en-us.dict";
constexpr double kRate = 16000;
constexpr size_t kFrame = 160;   // 10 ms: the coarse grid the speech is first placed on
constexpr size_t kWindow = 320;  // 20 ms: the stretches checked one by one
// How far a stretch may have moved and still be found: beyond a PipeWire quantum (341 samples).
constexpr ptrdiff_t kSearch = 400;
// How well a stretch must fit its place, against its best fit nearby. Measured on ten
// dictations against the server's copy: in place, every voiced stretch fitted best there; with 5
// samples taken out, 117 and 120 of the 140 and 137 stretches after the gap fitted worse than
// 0.95 (against the file itself, which went through other resamplers: 0.98 or better in place).
constexpr double kInPlace = 0.95;

double dot(const float* a, const float* b, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += double(a[i]) * b[i];
  return sum;
}

// The energy of each whole stretch of `size` samples.
std::vector<double> energiesOf(const std::vector<float>& audio, size_t size) {
  std::vector<double> energies(audio.size() / size);
  for (size_t i = 0; i < energies.size(); ++i) {
    energies[i] = dot(&audio[i * size], &audio[i * size], size);
  }
  return energies;
}

// The speech of a recording, from its first voiced stretch to its last (the engine keeps an
// utterance up to where its speech ends, not the silence after it), and which of its stretches
// are voiced: no more than 20 dB below the loudest.
struct Speech {
  std::vector<float> samples;
  std::vector<bool> voiced;  // per stretch of kWindow samples
};

Speech speechOf(const std::vector<float>& recording) {
  const auto energies = energiesOf(recording, kWindow);
  const double loudest = energies.empty() ? 0 : *std::ranges::max_element(energies);
  auto isVoiced = [&](double energy) { return energy > 0 && energy >= loudest / 100; };
  const auto first = size_t(std::ranges::find_if(energies, isVoiced) - energies.begin());
  const auto end =
      size_t(std::find_if(energies.rbegin(), energies.rend(), isVoiced).base() - energies.begin());
  Speech speech;
  for (size_t i = first; i < end; ++i) speech.voiced.push_back(isVoiced(energies[i]));
  speech.samples.assign(recording.begin() + ptrdiff_t(first * kWindow),
                        recording.begin() + ptrdiff_t(end * kWindow));
  return speech;
}

// Where the speech starts in the heard audio: where its loudness contour fits best, to a frame,
// then the sample near there that matches best.
size_t startOf(const std::vector<float>& speech, const std::vector<float>& heard) {
  const auto h = energiesOf(heard, kFrame);
  const auto r = energiesOf(speech, kFrame);
  size_t coarse = 0;
  double bestScore = -1;
  for (size_t lag = 0; lag + r.size() <= h.size(); ++lag) {
    double cross = 0;
    double power = 0;
    for (size_t i = 0; i < r.size(); ++i) {
      cross += r[i] * h[lag + i];
      power += h[lag + i] * h[lag + i];
    }
    const double score = power > 0 ? cross / std::sqrt(power) : 0;
    if (score > bestScore) {
      bestScore = score;
      coarse = lag * kFrame;
    }
  }
  const size_t last = heard.size() - speech.size();
  size_t start = coarse;
  double bestCross = -INFINITY;
  for (size_t at = coarse > kFrame ? coarse - kFrame : 0; at <= std::min(coarse + kFrame, last);
       ++at) {
    const double cross = dot(&heard[at], speech.data(), speech.size());
    if (cross > bestCross) {
      bestCross = cross;
      start = at;
    }
  }
  return start;
}

}  // namespace

KeptDictation keptDictation(const fs::path& folder) {
  // As nelo-dictate --learn reads them; the engine's words all come from this dictionary.
  KeptDictation kept;
  for (const auto& utterance : client::keptRecordings(folder, kDictionary).usable) {
    kept.words += (kept.words.empty() ? "" : " ") + utterance.text;
    const auto audio = readSoundFile(utterance.audio);
    kept.audio.insert(kept.audio.end(), audio.begin(), audio.end());
  }
  return kept;
}

testing::AssertionResult heardWhole(const std::vector<float>& heard,
                                    const std::vector<float>& recording) {
  const Speech speech = speechOf(recording);
  if (speech.samples.empty()) return testing::AssertionFailure() << "the recording is silent";
  if (heard.size() < speech.samples.size()) {
    return testing::AssertionFailure()
           << "heard " << heard.size() << " samples, the recording's speech takes "
           << speech.samples.size();
  }
  const size_t start = startOf(speech.samples, heard);

  // How well a voiced stretch fits the heard audio `lag` samples from its place.
  std::vector<double> heardPower(heard.size() + 1);  // running sums
  for (size_t i = 0; i < heard.size(); ++i) {
    heardPower[i + 1] = heardPower[i] + double(heard[i]) * heard[i];
  }
  auto fit = [&](size_t at, ptrdiff_t lag) {
    const ptrdiff_t from = ptrdiff_t(start + at) + lag;
    if (from < 0 || size_t(from) + kWindow > heard.size()) return 0.0;
    const double power = heardPower[size_t(from) + kWindow] - heardPower[size_t(from)];
    // Below the sums' rounding, a stretch is silence, which fits nothing.
    if (power < 1e-9) return 0.0;
    return dot(&speech.samples[at], &heard[size_t(from)], kWindow) / std::sqrt(power);
  };

  // Every voiced stretch must be found in its place again, not a few samples off: audio lost
  // or repeated before it would have moved it. A stretch that repeats itself (a vowel's pitch
  // periods) may fit a few samples off about as well; one that moved fits its place far worse.
  std::ostringstream misplaced;
  size_t voiced = 0;
  size_t moved = 0;
  for (size_t i = 0; i < speech.voiced.size(); ++i) {
    if (!speech.voiced[i]) continue;
    ++voiced;
    const size_t at = i * kWindow;
    ptrdiff_t bestLag = 0;
    double best = 0;
    for (ptrdiff_t lag = -kSearch; lag <= kSearch; ++lag) {
      if (const double score = fit(at, lag); score > best) {
        best = score;
        bestLag = lag;
      }
    }
    const double here = std::max({fit(at, -1), fit(at, 0), fit(at, 1)});
    if (best <= 0 || here < kInPlace * best) {
      if (moved++ < 5) misplaced << " " << double(at) / kRate << " s (" << bestLag << ")";
    }
  }
  if (moved > 0) {
    return testing::AssertionFailure()
           << moved << " of " << voiced << " voiced stretches are not in place; the first, in "
           << "seconds from the start of speech (and the samples they lie off):" << misplaced.str();
  }
  return testing::AssertionSuccess();
}

}  // namespace nelo::test
