// The enrolment prompts as shipped (data/en/enrolment-prompts.txt) against Debian's English
// model: the adaptation aligns each reading with its prompt's words, so a word the dictionary
// lacks would fail every enrolment, and the prompts are there to cover the language's sounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/enrolment/prompts.h"

namespace nelo::client {
namespace {

namespace fs = std::filesystem;

// Each word's first pronunciation, as phones.
std::map<std::string, std::vector<std::string>> pronunciations(const fs::path& dictionary) {
  std::map<std::string, std::vector<std::string>> words;
  std::ifstream in(dictionary);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string word;
    fields >> word;
    if (word.empty() || word.find('(') != std::string::npos) continue;
    std::vector<std::string>& phones = words[word];
    for (std::string phone; fields >> phone;) phones.push_back(phone);
  }
  return words;
}

TEST(EnrolmentPrompts, EveryWordIsInTheDictionaryAndEveryPhoneIsRead) {
  const fs::path dictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
  if (!fs::exists(dictionary)) GTEST_SKIP() << "no English model (pocketsphinx-en-us)";
  const auto read =
      readPrompts(fs::path(NELO_SOURCE_DIR) / "data" / "en" / "enrolment-prompts.txt");
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(read))
      << std::get<std::string>(read);
  const auto& prompts = std::get<std::vector<std::string>>(read);
  EXPECT_GE(prompts.size(), 2 * kEnoughPrompts);

  const auto words = pronunciations(dictionary);
  std::set<std::string> phones, covered;
  for (const auto& [word, sounds] : words) phones.insert(sounds.begin(), sounds.end());
  for (const auto& prompt : prompts) {
    std::istringstream in(prompt);
    for (std::string word; in >> word;) {
      const auto found = words.find(word);
      if (found == words.end()) {
        ADD_FAILURE() << "\"" << word << "\" (in \"" << prompt << "\") is not in the dictionary";
        continue;
      }
      covered.insert(found->second.begin(), found->second.end());
    }
  }
  std::vector<std::string> unread;
  for (const auto& phone : phones) {
    if (!covered.contains(phone)) unread.push_back(phone);
  }
  EXPECT_TRUE(unread.empty()) << "no prompt holds " << ::testing::PrintToString(unread);
}

}  // namespace
}  // namespace nelo::client
