#include "platform/linux/pocketsphinx/pocketsphinx_mean.h"

namespace nelo {

std::vector<float> shippedCepstralMean(const InstalledModel& model) {
  if (model.perUser || model.tag != "en-US") return {};
  // The average of the means PocketSphinx reached on eleven recordings of Debian's
  // pocketsphinx-testdata (LibriVox, cards, goforward), each decoded from the model's default.
  return {53.04f, -3.26f, -0.69f, 6.89f,  -9.61f, 3.74f, -5.96f,
          -2.97f, -3.72f, -0.74f, -0.66f, -1.26f, 2.00f};
}

}  // namespace nelo
