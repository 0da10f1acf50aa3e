// pocketsphinx-record-model FOLDER: records the model folder's files as a profile install does.
#include <iostream>

#include "storage/model_checksums.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pocketsphinx-record-model FOLDER\n";
    return 2;
  }
  if (const auto error = nelo::recordModelChecksums(argv[1])) {
    std::cerr << error->localizedDescription << "\n";
    return 1;
  }
  return 0;
}
