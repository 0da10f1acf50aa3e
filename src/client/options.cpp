/*
 * Turns the command line into an Options value or a UsageError. parseOptions walks the arguments
 * once, splits "--name=value", sets the plain switches itself and hands each option that takes a
 * value to setOption, which checks the text and fills the field. Rules about which options go
 * together are tested only after the walk, so the order of the arguments does not matter to them.
 * engineArguments later turns the language and microphone back into arguments for the engine.
 */
#include "client/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace nelo::client {

namespace {

// The whole text must be one number: from_chars skips no leading space and stops at the first
// character it cannot use, so "10s" leaves `stop` short of `end` and is refused, as is empty text.
// It also reads "inf" and "nan", hence the test for a finite value. Zero and negative numbers give
// nothing.
std::optional<double> parseSeconds(const std::string& text) {
  double seconds = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, seconds);
  if (error != std::errc() || stop != end || !std::isfinite(seconds) || seconds <= 0) {
    return std::nullopt;
  }
  return seconds;
}

// A level in dBFS within the meter's range.
std::optional<double> parseDbfs(const std::string& text) {
  double level = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, level);
  // The range test is negated as a whole so that NaN, for which both comparisons are false, is
  // refused too. Both ends, -50 and 0, are accepted.
  if (error != std::errc() || stop != end || !(level >= -50 && level <= 0)) return std::nullopt;
  return level;
}

}  // namespace

// A value is checked before its field is written, so a refused one leaves the options as they
// were. Given twice, an option keeps its last value, except --phrase, which collects them. A flag
// not listed here changes nothing and counts as success, so the caller has to know the names.
std::optional<std::string> setOption(Options& options, const std::string& flag,
                                     const std::string& text) {
  if (flag == "--engine") options.engine = text;
  if (flag == "--locale") options.locale = text;
  if (flag == "--device") options.device = text;
  if (flag == "--phrase") options.phrases.push_back(text);
  if (flag == "--output") options.output = text;
  if (flag == "--learn") {
    using enum Options::Learn;
    const std::pair<const char*, Options::Learn> choices[] = {
        {"on", on}, {"off", off}, {"now", now}};
    // The projection compares the word of each pair with the std::string, which compares
    // characters and not pointers. The match is exact: "On" is refused.
    const auto known = std::ranges::find(choices, text, [](const auto& c) { return c.first; });
    if (known == std::end(choices)) return "takes on, off or now, not '" + text + "'";
    options.learn = known->second;
  }
  if (flag == "--prompts") {
    // The seconds parser serves here for any positive finite number; the tests after it narrow
    // that to whole numbers from 2. So "2.5" and "1" are refused, while "2e1" passes as 20.
    const auto count = parseSeconds(text);
    if (!count || *count < 2 || *count != std::floor(*count)) {
      return "needs a whole number of at least 2, not '" + text + "'";
    }
    options.prompts = size_t(*count);
  }
  if (flag == "--stop-after-seconds" || flag == "--silence" || flag == "--no-speech") {
    const auto seconds = parseSeconds(text);
    if (!seconds) return "needs a positive number of seconds, not '" + text + "'";
    if (flag == "--silence") options.silenceSeconds = seconds;
    if (flag == "--no-speech") options.noSpeechSeconds = seconds;
    if (flag == "--stop-after-seconds") options.stopAfterSeconds = seconds;
  }
  if (flag == "--silence-level") {
    const auto level = parseDbfs(text);
    if (!level) return "needs a level in dBFS from -50 to 0 (such as -35), not '" + text + "'";
    options.soundLevelDbfs = level;
  }
  return std::nullopt;
}

// Stops at the first argument it cannot use and returns that error alone, without the options read
// so far.
std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    // A copy, since the name is cut at "=" below while args[i] must stay whole.
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    // Only the first "=" splits, so "--phrase=a=b" gives the value "a=b", and "--phrase=" gives an
    // empty value that still counts as given. The value has to be copied out before the name is
    // shortened.
    if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
      inlineValue = name.substr(equals + 1);
      name.resize(equals);
    }
    // The value of an option that takes one: after "=", or the next argument.
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      // Advancing `i` consumes the argument, so the loop does not read it as an option. It is
      // taken whatever it looks like: "--silence-level -35" works, and "--phrase --log" makes
      // "--log" the phrase.
      if (i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    // This list has to match the flags setOption handles. A name only there would end as an
    // unknown option here; a name only here would be accepted and have no effect.
    const bool takesValue =
        name == "--engine" || name == "--locale" || name == "--device" || name == "--phrase" ||
        name == "--stop-after-seconds" || name == "--silence" || name == "--no-speech" ||
        name == "--silence-level" || name == "--output" || name == "--prompts" || name == "--learn";
    // --learn-text is excepted because it may carry its first path after "=": "--learn-text=a b"
    // learns from both a and b.
    if (!takesValue && inlineValue && name != "--learn-text") {
      return UsageError{name + " takes no value"};
    }
    if (name == "--help" || name == "-h") {
      options.help = true;
    } else if (name == "--stop") {
      options.stop = true;
    } else if (name == "--list-devices") {
      options.listDevices = true;
    } else if (name == "--list-languages") {
      options.listLanguages = true;
    } else if (name == "--version") {
      options.version = true;
    } else if (name == "--log") {
      options.log = true;
    } else if (name == "--type") {
      options.type = true;
    } else if (name == "--enrol") {
      options.enrol = true;
    } else if (name == "--undo") {
      options.undo = true;
    } else if (name == "--learn-text") {
      // The paths that follow, up to the next option.
      options.learnTextGiven = true;
      if (inlineValue) options.learnText.push_back(*inlineValue);
      // Only "--" ends the list, so an argument with a single dash, even "-h", is taken as a path.
      // A path that itself begins with "--" can be given after "=".
      while (i + 1 < args.size() && !args[i + 1].starts_with("--")) {
        options.learnText.push_back(args[++i]);
      }
    } else if (name == "--forget-text") {
      options.forgetText = true;
    } else if (takesValue) {
      // Called in this branch alone, because value() may move `i` on, which would swallow an
      // argument after a plain switch.
      const auto text = value();
      if (!text) return UsageError{name + " needs a value"};
      // setOption's message has no subject, so the name goes in front: "--silence needs a positive
      // number of seconds, not 'soon'".
      if (auto error = setOption(options, name, *text)) return UsageError{name + " " + *error};
    } else {
      return UsageError{"unknown option '" + args[i] + "'"};
    }
  }
  // `learn` is tested for being given, not for its value, so "--learn off" clashes with --enrol as
  // well.
  if (options.learn && options.enrol) return UsageError{"--learn and --enrol go separately"};
  if (options.learnTextGiven && (options.enrol || options.learn || options.forgetText)) {
    return UsageError{"--learn-text goes alone"};
  }
  // Without paths there is nothing to learn, but --undo needs none; the next check refuses paths
  // together with --undo.
  if (options.learnTextGiven && options.learnText.empty() && !options.undo) {
    return UsageError{"--learn-text needs the files or folders of your writing"};
  }
  if (options.learnTextGiven && options.undo && !options.learnText.empty()) {
    return UsageError{"--learn-text --undo takes no files"};
  }
  if (options.prompts && !options.enrol) return UsageError{"--prompts goes with --enrol"};
  if (options.undo && !options.enrol && !options.learnTextGiven) {
    return UsageError{"--undo goes with --enrol or --learn-text"};
  }
  return options;
}

// A raw string, printed with the line breaks and columns it has here. It is kept by hand, so a new
// option or a changed limit in the parsing above must be written here too.
std::string usage() {
  return R"(usage: nelo-dictate [options]

Dictates once with nelo-speech and prints the transcript. Enter stops and prints the final
text; Escape or Ctrl-C cancels. When standard output is not a terminal (text=$(nelo-dictate)),
the dictation shows on the terminal and only the final text goes to standard output. When
standard input is a pipe or a file, a line on it, or its end, stops. SIGUSR1 (or
nelo-dictate --stop, from a desktop shortcut) stops and keeps the text; SIGINT, SIGTERM and
SIGHUP cancel.

  --locale TAG              the language (en-US); default: the user's locale
  --device UID              the microphone, by the uid --list-devices shows
  --phrase TEXT             a phrase the recogniser should favour (repeatable)
  --stop-after-seconds N    stop by itself N seconds after listening began
  --silence SECONDS         stop by itself once SECONDS pass without sound after you spoke
  --no-speech SECONDS       stop by itself when you say nothing for SECONDS after listening
                            began (default with --silence: 10, or --silence if longer)
  --silence-level DBFS      the input level that counts as sound (-50 to 0; default -35)
  --output FILE             append the final text to FILE
  --type                    type the final text into the focused window, with wtype on Wayland
                            (wlroots compositors) or xdotool on X11
  --log                     one line per change on standard output (listening, partial: ...,
                            final: ...), for scripts that follow the dictation
  --enrol                   read prompts aloud (at least 20 of them) to adapt the model of
                            --locale to your voice; your personal model is used by every
                            dictation from then on (needs the package sphinxtrain)
  --undo                    with --enrol: bring back the model the last enrolment replaced
  --prompts N               with --enrol: read at most N prompts (tests; fewer than 20 adapt
                            less well)
  --learn-text PATH...      learn how you write from your own text (plain text, Markdown,
                            HTML; folders searched through; at most 32 MB): every dictation
                            in --locale then favours your words and phrasing, and knows
                            words no dictionary holds; with --undo (and no paths), bring
                            back the learned model it replaced
  --forget-text             remove what was learnt of your writing in --locale
  --learn on|off|now        on: nelo-speech keeps what you dictate in --locale (the audio and
                            the words it heard, in your data folder) to learn your voice from;
                            now: adapt your model from what was kept (at least 20 sentences),
                            kept only if it does better on some of them held back; off: stop
                            keeping and delete what was kept
  --stop                    stop your running dictations, keeping their text, and exit
  --list-devices            list the microphones (* marks the default) and exit
  --list-languages          list the installed languages and exit
  --engine PATH             the engine to run; default: nelo-speech beside nelo-dictate
  --version                 the version
  -h, --help                this text

Defaults for these come from ~/.config/nelo-speech/settings ($XDG_CONFIG_HOME), one
`key = value` a line: language, device, silence, no-speech, silence-level (as the options
above); the phrases from ~/.config/nelo-speech/phrases, one a line. The command line wins.

Exit status: 0 after the final text (even an empty one); 130 after a cancel with Escape or
Ctrl-C, 128 + the signal's number after one by a signal (143 for SIGTERM, 129 for SIGHUP);
1 after an error (and for --stop when no dictation runs); 2 for a bad command line.
)";
}

// Flag and value are separate elements, so a value with spaces needs no quoting. The list is empty
// when neither option was given.
std::vector<std::string> engineArguments(const Options& options) {
  std::vector<std::string> args;
  if (options.locale) args.insert(args.end(), {"--locale", *options.locale});
  if (options.device) args.insert(args.end(), {"--device", *options.device});
  return args;
}

}  // namespace nelo::client
