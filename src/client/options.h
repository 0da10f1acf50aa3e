#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace nelo::client {

// What the command line asks of nelo-dictate.
struct Options {
  std::optional<std::string> engine;       // --engine PATH; by default nelo-speech beside ourselves
  std::optional<std::string> locale;       // --locale TAG, passed to the engine
  std::optional<std::string> device;       // --device UID, passed to the engine
  std::vector<std::string> phrases;        // --phrase TEXT, repeatable: the contextual strings
  std::optional<double> stopAfterSeconds;  // --stop-after-seconds N, counted from "listening"
  // --silence SECONDS: stop once so long has passed without sound after the first speech
  std::optional<double> silenceSeconds;
  // --no-speech SECONDS: stop when no sound at all has come so long after "listening"
  std::optional<double> noSpeechSeconds;
  // --silence-level DBFS: the input level from which on the microphone hears sound
  std::optional<double> soundLevelDbfs;
  std::optional<std::string> output;  // --output FILE: the final text is appended to it
  bool type = false;                  // --type: the final text is typed into the focused window
  bool log = false;                   // --log: one line per change on standard output
  bool enrol = false;                 // --enrol: read prompts to adapt the model
  bool undo = false;                  // --undo (with --enrol): bring back the previous model
  std::optional<size_t> prompts;      // --prompts N (with --enrol): read at most N
  // --learn on|off|now: keep the user's dictations, stop and delete them, adapt from them
  enum class Learn { on, off, now };
  std::optional<Learn> learn;
  // --learn-text PATH...: learn the user's writing (files and folders); with --undo, bring back
  // the learned model the last one replaced
  bool learnTextGiven = false;
  std::vector<std::string> learnText;
  bool forgetText = false;     // --forget-text: remove what was learnt of the user's writing
  bool stop = false;           // --stop: stop the running dictations, keeping their text
  bool listDevices = false;    // --list-devices
  bool listLanguages = false;  // --list-languages
  bool version = false;        // --version
  bool help = false;           // --help or -h
};

// A command line nelo-dictate cannot run with, and why.
struct UsageError {
  std::string message;
};

// Reads the arguments after the program name. Options take their value as the next argument or
// after "=" (--locale=de-DE).
std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args);

// Sets the option `flag` that takes a value ("--silence") from `text`. When the value is of no
// use, what is wrong with it, to follow the name it was given by: "needs a positive number of
// seconds, not 'soon'".
std::optional<std::string> setOption(Options& options, const std::string& flag,
                                     const std::string& text);

// The --help text.
std::string usage();

// The engine's own arguments for a dictation: --locale and --device when given.
std::vector<std::string> engineArguments(const Options& options);

}  // namespace nelo::client
