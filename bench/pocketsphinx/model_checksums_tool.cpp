// pocketsphinx-model-checksums record FOLDER: records a model folder's files as a profile install
// does. pocketsphinx-model-checksums verify FOLDER [TIMES]: checks them as the engine does before
// a dictation, and prints the verdict and the median time of TIMES checks (default 20).
#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "storage/model_checksums.h"

int main(int argc, char** argv) {
  const std::string verb = argc >= 3 ? argv[1] : "";
  if (verb == "record" && argc == 3) {
    if (const auto error = nelo::recordModelChecksums(argv[2])) {
      std::cerr << error->localizedDescription << "\n";
      return 1;
    }
    return 0;
  }
  if (verb == "verify" && (argc == 3 || argc == 4)) {
    const int times = argc == 4 ? std::stoi(argv[3]) : 20;
    std::vector<double> milliseconds;
    nelo::ChecksumVerdict verdict;
    for (int i = 0; i < times; ++i) {
      const auto start = std::chrono::steady_clock::now();
      verdict = nelo::verifyModelChecksums(argv[2]);
      milliseconds.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const char* kinds[] = {"intact", "unrecorded", "changed"};
    std::cout << kinds[int(verdict.kind)] << (verdict.reason.empty() ? "" : ": ") << verdict.reason
              << "; median " << milliseconds[milliseconds.size() / 2] << " ms, worst "
              << milliseconds.back() << " ms of " << times << "\n";
    return 0;
  }
  std::cerr << "usage: pocketsphinx-model-checksums record FOLDER | verify FOLDER [TIMES]\n";
  return 2;
}
