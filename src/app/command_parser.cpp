#include "app/command_parser.h"

#include <nlohmann/json.hpp>

namespace nelo {

namespace {

using Json = nlohmann::json;

// Reads a line in one pass and keeps only what a command needs: the top-level object's "cmd"
// and the strings of its "contextualStrings". No document is built, so a line costs its own
// size plus those strings, whatever it holds.
class CommandReader : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }

  bool string(string_t& text) override {
    if (depth_ == 1 && key_ == "cmd") {
      cmd_ = std::move(text);
    } else if (depth_ == 1) {
      valueOfKey();
    } else if (inPhrases_ && depth_ == 2) {
      takePhrase(std::move(text));
    }
    return depth_ > 0;
  }

  bool start_object(std::size_t) override { return open(/*isArray=*/false); }
  bool start_array(std::size_t) override { return open(/*isArray=*/true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (depth_ == 1) key_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  std::optional<Command> command() && {
    if (!cmd_) return std::nullopt;
    if (*cmd_ == "start") {
      if (!phrasesValid_) return Command{Command::Kind::start, {}};
      return Command{Command::Kind::start, std::move(phrases_), ignoredPhrases_};
    }
    if (*cmd_ == "stop") return Command{Command::Kind::stop, {}};
    if (*cmd_ == "cancel") return Command{Command::Kind::cancel, {}};
    return std::nullopt;
  }

 private:
  // A value other than a string: at the top it is no command; as the value of a key it replaces
  // an earlier one; as an element of the phrases it spoils them.
  bool scalar() {
    if (depth_ == 1) valueOfKey();
    if (inPhrases_ && depth_ == 2) phrasesValid_ = false;
    return depth_ > 0;
  }

  // Keeps the phrase while the list is within its bounds; from the first phrase past them on,
  // only counts them.
  void takePhrase(std::string text) {
    if (ignoredPhrases_ == 0 && phrases_.size() < kMostContextualPhrases &&
        text.size() <= kMostContextualBytes - phraseBytes_) {
      phraseBytes_ += text.size();
      phrases_.push_back(std::move(text));
    } else {
      ++ignoredPhrases_;
    }
  }

  // A value that is not a string, given to the current key of the top-level object.
  void valueOfKey() {
    if (key_ == "cmd") cmd_.reset();
    if (key_ == "contextualStrings") {
      phrases_.clear();
      phraseBytes_ = ignoredPhrases_ = 0;
      phrasesValid_ = false;
    }
  }

  bool open(bool isArray) {
    if (depth_ == 0 && isArray) return false;  // a top-level array is no command
    if (depth_ == 1) {
      valueOfKey();
      if (isArray && key_ == "contextualStrings") inPhrases_ = phrasesValid_ = true;
    }
    if (inPhrases_ && depth_ == 2) phrasesValid_ = false;
    return ++depth_ <= kDeepestNesting;
  }

  bool close() {
    if (--depth_ == 1) inPhrases_ = false;
    return true;
  }

  size_t depth_ = 0;
  std::string key_;                 // the last key of the top-level object
  std::optional<std::string> cmd_;  // its "cmd", when that is a string
  std::vector<std::string> phrases_;
  size_t phraseBytes_ = 0;     // the bytes of phrases_ together
  size_t ignoredPhrases_ = 0;  // phrases past the bounds
  bool inPhrases_ = false;     // inside the array of "contextualStrings"
  bool phrasesValid_ = false;  // that array held strings only
};

}  // namespace

std::optional<Command> parseCommand(std::string_view line) {
  // The JSON reader takes a NUL byte for the end of its input, which would hide whatever follows.
  if (line.find('\0') != std::string_view::npos) return std::nullopt;
  CommandReader reader;
  if (!Json::sax_parse(line, &reader, Json::input_format_t::json, /*strict=*/true)) {
    return std::nullopt;
  }
  return std::move(reader).command();
}

}  // namespace nelo
