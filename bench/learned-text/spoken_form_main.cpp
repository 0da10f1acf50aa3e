// Prints what a person says reading written text aloud, one sentence a line, as nelo-dictate
// --learn-text reads it (client/writing_files.h, text/spoken_form.h).
//
//   spoken-form FILE...    the sentences of each file (plain text, Markdown, HTML by its name)
//   spoken-form --lines    each line of standard input as one text, its words on one line (to
//                          score a final text against a sentence's words)
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "client/writing_files.h"
#include "text/spoken_form.h"

namespace {

std::string joined(const nelo::SpokenSentence& sentence) {
  std::string line;
  for (const auto& word : sentence) line += (line.empty() ? "" : " ") + word.said;
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--lines") {
    for (std::string line; std::getline(std::cin, line);) {
      std::string words;
      for (const auto& sentence : nelo::spokenSentences("en-US", line)) {
        const std::string text = joined(sentence);
        if (!text.empty()) words += (words.empty() ? "" : " ") + text;
      }
      std::cout << words << "\n" << std::flush;
    }
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    for (const auto& sentence :
         nelo::spokenSentences("en-US", nelo::client::plainText(argv[i], bytes.str()))) {
      std::cout << joined(sentence) << "\n";
    }
  }
  return 0;
}
