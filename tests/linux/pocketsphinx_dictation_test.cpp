// Whole dictations through the product executable on a virtual microphone of the test server,
// fed with Debian's pocketsphinx-testdata recordings, on both sessions: the analyzer session as
// the product runs on Linux, and the legacy session as an older system would run it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <thread>

#include "heard_as_said.h"
#include "model_fixtures.h"
#include "own_microphone.h"
#include "pulse_fixture.h"
#include "recordings.h"
#include "support/event_lines.h"
#include "support/host_process.h"

namespace nelo::test {
namespace {

// One generation of the recognition interface, and the texts its session reports.
struct Generation {
  std::string name;
  std::string executable;
  std::string unsupported;   // after "fr-FR"
  std::string modelFailure;  // before the analysis's own description
  std::string noServer;      // the error with no audio server running
};

const Generation kAnalyzer{"Analyzer", NELO_SPEECH_EXECUTABLE,
                           " is not supported by the on-device transcriber",
                           "transcription failed: ", "could not start: no input device"};
const Generation kLegacy{"Legacy", NELO_SPEECH_OLDER_SYSTEM_EXECUTABLE,
                         " is not supported by the speech recognizer", "recognition failed: ",
                         // with libpulse's description of the refused connection
                         "could not start audio: Connection refused"};

std::string generationName(const testing::TestParamInfo<Generation>& info) {
  return info.param.name;
}

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Generation& generation, std::ostream* out) {
  *out << generation.name;
}

struct Outcome {
  std::vector<Json> events;
  int status = -1;
  Lines lines() const { return describeAll(events); }
};

class DictationTest : public PulseServerTest, public testing::WithParamInterface<Generation> {
 protected:
  void SetUp() override {
    PulseServerTest::SetUp();
    if (HasFatalFailure()) return;
    microphone_ = std::make_unique<OwnMicrophone>(server());
  }

  // The product on this test's microphone, with data and cache directories of its own: no
  // model or kept mean of the machine's user takes part.
  std::unique_ptr<HostProcess> launch(std::vector<std::string> args = {},
                                      std::map<std::string, std::string> env = {},
                                      bool allowStandardError = false) {
    args.insert(args.end(), {"--device", microphone_->uid()});
    env.insert({"PULSE_SERVER", server()});
    env.insert({"XDG_DATA_HOME", (data_.path() / "data").string()});
    env.insert({"XDG_CACHE_HOME", (data_.path() / "cache").string()});
    auto host = std::make_unique<HostProcess>(
        GetParam().executable,
        HostProcess::Options{.args = args, .env = env, .allowStandardError = allowStandardError});
    EXPECT_TRUE(host->readUntil(isEvent("ready")));
    return host;
  }

  // "start" (with the contextual strings), the recording while listening, a moment's pause,
  // "stop": every event after "ready" and the exit status. `heard` is the partial after which
  // the user stops; by default the first one.
  Outcome dictate(const std::string& file, std::vector<std::string> args = {},
                  std::vector<std::string> contextual = {},
                  const std::function<bool(const Json&)>& heard = isEvent("partial")) {
    auto host = launch(std::move(args));
    host->writeLine(Json{{"cmd", "start"}, {"contextualStrings", contextual}}.dump());
    Outcome outcome;
    auto listening = host->readUntil(isEvent("state", "listening"), 10s, &outcome.events);
    EXPECT_TRUE(listening) << "never listening";
    if (!listening) return outcome;
    outcome.events.push_back(*listening);
    microphone_->play(file);
    // A loaded machine (or a sanitizer) decodes behind the recording: stop once the dictation
    // has shown that it hears, as a user who watches the partials would.
    if (auto partial = host->readUntil(heard, 60s, &outcome.events)) {
      outcome.events.push_back(*partial);
    }
    std::this_thread::sleep_for(300ms);
    host->writeLine(R"({"cmd":"stop"})");
    for (auto& event : host->readAll()) outcome.events.push_back(std::move(event));
    outcome.status = host->waitForExit();
    return outcome;
  }

  TempDir data_;
  std::unique_ptr<OwnMicrophone> microphone_;
};

// The shape of a dictation that went right, and its text.
std::string checkDictation(const Outcome& outcome) {
  const Lines lines = outcome.lines();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_GE(lines.size(), 5u);
  if (lines.size() < 5) return {};
  EXPECT_EQ(lines[0], "state preparing");
  EXPECT_EQ(lines[1], "state listening");
  EXPECT_FALSE(levels(outcome.events).empty());
  EXPECT_TRUE(lines[2].starts_with("partial ")) << "no partial before finalizing";
  const auto finalizing = std::find(lines.begin(), lines.end(), "state finalizing");
  EXPECT_NE(finalizing, lines.end());
  EXPECT_TRUE(lines.back().starts_with("final ")) << lines.back();
  std::string lastPartial;
  for (const auto& line : lines) {
    if (line.starts_with("partial ")) lastPartial = line.substr(8);
  }
  const std::string text = lines.back().substr(std::min<size_t>(6, lines.back().size()));
  EXPECT_EQ(text, lastPartial);
  return text;
}

TEST_P(DictationTest, GoForwardIsHeardWithAtMostOneWordWrong) {
  const std::string text = checkDictation(dictate(kGoForward.file));
  EXPECT_TRUE(heardAsSaid(kGoForwardText, text, 1));
}

TEST_P(DictationTest, LibriVoxIsHeardAboutAsWellAsByTheRawEngine) {
  // pocketsphinx_continuous, one process per recording, gets 26 of these 71 words wrong.
  constexpr double kRawEnginePercent = 100.0 * 26 / 71;
  std::vector<std::pair<std::string, std::string>> saidAndHeard;
  for (const auto& recording : libriVox()) {
    SCOPED_TRACE(recording.file);
    const std::string text = checkDictation(dictate(recording.file));
    EXPECT_EQ(text.find("  "), std::string::npos) << text;
    EXPECT_FALSE(text.starts_with(" ")) << text;
    saidAndHeard.emplace_back(recording.reference, text);
  }
  EXPECT_TRUE(heardAsSaid(saidAndHeard, kRawEnginePercent + 5.0));
}

TEST_P(DictationTest, ABareLanguageDictates) {
  const std::string text = checkDictation(dictate(kGoForward.file, {"--locale", "en"}));
  EXPECT_TRUE(heardAsSaid(kGoForwardText, text, 1));
}

TEST_P(DictationTest, AnUninstalledLanguageIsUnsupported) {
  auto host = launch({"--locale", "fr-FR"});
  host->writeLine(R"({"cmd":"start"})");
  EXPECT_EQ(describeAll(host->readAll()),
            (Lines{"state preparing", "error locale_unsupported: fr-FR" + GetParam().unsupported}));
  EXPECT_EQ(host->waitForExit(), 1);
}

TEST_P(DictationTest, CancelAndEndOfInputWhileListeningCancel) {
  for (const bool byCommand : {true, false}) {
    SCOPED_TRACE(byCommand ? "cancel" : "end of input");
    auto host = launch();
    host->writeLine(R"({"cmd":"start"})");
    ASSERT_TRUE(host->readUntil(isEvent("state", "listening")));
    if (byCommand) {
      host->writeLine(R"({"cmd":"cancel"})");
    } else {
      host->closeInput();
    }
    const Lines rest = describeAll(host->readAll());
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), "state cancelled");
    EXPECT_EQ(host->waitForExit(), 0);
  }
}

TEST_P(DictationTest, ADamagedModelOfTheUserWithNoGeneralModelGivesOneError) {
  const fs::path model = data_.path() / "data" / "nelo-speech" / "models" / "de-DE";
  writeGarbageModel(model);
  auto host = launch({"--locale", "de-DE"});
  host->writeLine(R"({"cmd":"start"})");
  EXPECT_EQ(describeAll(host->readAll()),
            (Lines{"state preparing", "state listening",
                   "error engine_failed: " + GetParam().modelFailure + "the speech model in " +
                       model.string() +
                       " is damaged or incomplete; reinstall it or remove that directory"}));
  EXPECT_EQ(host->waitForExit(), 1);
}

// The user's model of a language the system has a model of: the dictation goes on with that,
// and standard error says why in one line.
TEST_P(DictationTest, ADamagedModelOfTheUserGivesWayToTheGeneralModel) {
  const fs::path model = data_.path() / "data" / "nelo-speech" / "models" / "en-US";
  writeGarbageModel(model);
  auto host = launch({}, {}, /*allowStandardError=*/true);
  host->writeLine(R"({"cmd":"start"})");
  ASSERT_TRUE(host->readUntil(isEvent("state", "listening")));
  microphone_->play(kGoForward.file);
  ASSERT_TRUE(host->readUntil(isEvent("partial"), 60s));
  std::this_thread::sleep_for(300ms);
  host->writeLine(R"({"cmd":"stop"})");
  const Lines rest = describeAll(host->readAll());
  ASSERT_FALSE(rest.empty());
  EXPECT_LE(wordErrors(kGoForwardText, rest.back().substr(6)), 1u) << rest.back();
  EXPECT_EQ(host->waitForExit(), 0);
  EXPECT_EQ(host->standardError(), "the speech model in " + model.string() +
                                       " is damaged or incomplete; reinstall it or remove that "
                                       "directory; dictating with the general model\n");
}

TEST_P(DictationTest, ContextualStringsMakeTheirWordsHeard) {
  // The general model alone hears "crudely" here.
  const std::string text = checkDictation(dictate(
      "librivox/sense_and_sensibility_01_austen_64kb-0870.wav", {}, {"Prudently", "Okafor", ""}));
  EXPECT_NE(text.find("Prudently"), std::string::npos) << text;
}

// What the user's writing taught, through nelo-dictate --learn-text as the user runs it: words
// no dictionary holds are heard, with the user's spelling, and only once learnt.
TEST_P(DictationTest, HearsWordsKnownOnlyFromTheUsersWriting) {
  const std::string recording = NELO_SOURCE_DIR "/tests/data/okafor-grafana-kubernetes.wav";
  const std::string before = checkDictation(dictate(recording));
  EXPECT_EQ(before.find("Kubernetes"), std::string::npos) << before;

  const fs::path notes = data_.path() / "notes.md";
  writeFile(notes,
            "# Deploying\n\nOkafor deploys Grafana on Kubernetes every week.\n\n"
            "- We deploy the dashboards to Kubernetes and watch Grafana.\n");
  const std::string command = "XDG_DATA_HOME='" + (data_.path() / "data").string() + "' '" +
                              NELO_DICTATE_EXECUTABLE + "' --locale en-US --learn-text '" +
                              notes.string() + "' </dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const std::string after = checkDictation(dictate(recording));
  EXPECT_NE(after.find("Grafana on Kubernetes"), std::string::npos) << after;
}

TEST_P(DictationTest, PartialsAndTheFinalAreFormattedText) {
  // flite's rms voice saying "the meeting is at nine thirty am with dashwood period".
  // Stopped once the sentence's end shows, which a loaded machine may decode well after the
  // recording has played.
  const auto ended = [](const Json& event) {
    return isEvent("partial")(event) && event.value("text", "").ends_with(".");
  };
  const Outcome outcome =
      dictate(NELO_SOURCE_DIR "/tests/data/meeting-with-dashwood.wav", {}, {"Dashwood"}, ended);
  EXPECT_EQ(checkDictation(outcome), "The meeting is at 9:30 AM with Dashwood.");
  // Whatever the decoder hears first ("Mm" before the sentence, at times), every partial is
  // formatted text: it starts with a capital.
  for (const auto& line : outcome.lines()) {
    if (line.starts_with("partial ")) {
      EXPECT_TRUE(std::isupper(static_cast<unsigned char>(line[8]))) << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, DictationTest, testing::Values(kAnalyzer, kLegacy),
                         generationName);

class DictationWithoutServer : public testing::TestWithParam<Generation> {};

TEST_P(DictationWithoutServer, StartFailsForWantOfAnAudioServer) {
  TempDir runtime;
  HostProcess host(GetParam().executable,
                   {.env = {{"PULSE_SERVER", "unix:" + (runtime.path() / "none").string()},
                            {"XDG_CACHE_HOME", runtime.path().string()}}});
  ASSERT_TRUE(host.readUntil(isEvent("ready")));
  host.writeLine(R"({"cmd":"start"})");
  EXPECT_EQ(describeAll(host.readAll()),
            (Lines{"state preparing", "error engine_failed: " + GetParam().noServer}));
  EXPECT_EQ(host.waitForExit(), 1);
}

INSTANTIATE_TEST_SUITE_P(Sessions, DictationWithoutServer, testing::Values(kAnalyzer, kLegacy),
                         generationName);

}  // namespace
}  // namespace nelo::test
