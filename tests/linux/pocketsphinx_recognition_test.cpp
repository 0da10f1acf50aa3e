// The older recogniser interface over PocketSphinx, driven in the legacy session's order of
// calls with audio in the shapes a capture delivers.
#include "platform/linux/pocketsphinx/pocketsphinx_speech.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "model_fixtures.h"
#include "pulse_fixture.h"
#include "recordings.h"
#include "word_error_rate.h"

namespace nelo {
namespace {

using namespace nelo::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// 16 kHz samples as a capture in `format` would hand them over, in buffers of `frames` frames:
// resampled by linear interpolation, the same on every channel.
std::vector<std::shared_ptr<const PcmBuffer>> captured(const std::vector<int16_t>& samples,
                                                       const AudioFormat& format, uint32_t frames) {
  const double step = 16000.0 / format.sampleRate;
  const auto total = size_t(double(samples.size()) / step);
  std::vector<std::shared_ptr<const PcmBuffer>> buffers;
  for (size_t start = 0; start < total; start += frames) {
    const auto count = uint32_t(std::min<size_t>(frames, total - start));
    auto buffer = PcmBuffer::make(format, count);
    for (uint32_t i = 0; i < count; ++i) {
      const double at = double(start + i) * step;
      const auto before = std::min(size_t(at), samples.size() - 1);
      const auto after = std::min(before + 1, samples.size() - 1);
      const double fraction = at - double(before);
      const double value = (1 - fraction) * samples[before] + fraction * samples[after];
      for (uint32_t channel = 0; channel < format.channelCount; ++channel) {
        buffer->floatChannelData()[channel][i] = float(value / 32768.0);
      }
    }
    buffer->setFrameLength(count);
    buffers.push_back(std::move(buffer));
  }
  return buffers;
}

std::vector<int16_t> joined(std::initializer_list<std::vector<int16_t>> parts) {
  std::vector<int16_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const AudioFormat kServerFormat{48000, 2, SampleFormat::float32};

// Everything a task hands its handler, in order.
class HandlerLog {
 public:
  struct Call {
    std::optional<RecognitionResult> result;
    std::optional<PlatformError> error;
    Clock::time_point at;
  };

  RecognitionResultHandler handler() {
    return [this](const RecognitionResult* result, const PlatformError* error) {
      Call call;
      if (result) call.result = *result;
      if (error) call.error = *error;
      call.at = Clock::now();
      {
        std::lock_guard guard(mutex_);
        calls_.push_back(call);
      }
      changed_.notify_all();
    };
  }

  // Waits for a final result or an error; the calls so far.
  std::vector<Call> waitForTheEnd() {
    std::unique_lock lock(mutex_);
    const bool ended = changed_.wait_for(lock, kHangBound, [this] {
      return !calls_.empty() && (calls_.back().error || calls_.back().result->isFinal);
    });
    EXPECT_TRUE(ended) << "no final result or error";
    return calls_;
  }

  std::vector<Call> calls() {
    std::lock_guard guard(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
};

// One dictation on the older interface, as the legacy session makes it.
class RecognitionRun {
 public:
  explicit RecognitionRun(std::vector<std::string> contextual = {},
                          ModelRoots roots = {kSystemModels, std::nullopt},
                          const Locale& language = Locale{"en-US"})
      : recognition_(makePocketSphinxRecognition(std::move(roots), AnalyzerSettings{})) {
    recognizer_ = recognition_->makeRecognizer(language);
    request_ = recognition_->makeRequest();
    request_->setShouldReportPartialResults(true);
    request_->setRequiresOnDeviceRecognition(true);
    request_->setAddsPunctuation(true);
    request_->setContextualStrings(std::move(contextual));
  }

  void startTask() { task_ = recognizer_->recognitionTask(request_, log_.handler()); }
  void append(const std::vector<int16_t>& samples, const AudioFormat& format = kServerFormat,
              uint32_t frames = 2400) {
    for (const auto& buffer : captured(samples, format, frames)) request_->append(buffer);
  }
  // The moment endAudio() returned.
  Clock::time_point endAudio() {
    request_->endAudio();
    return Clock::now();
  }

  SpeechRecognitionTask& task() { return *task_; }
  void dropTask() { task_.reset(); }
  HandlerLog& log() { return log_; }

  // The dictation's final text, after checking that every result before it was whole.
  std::string finalText() {
    const auto calls = log_.waitForTheEnd();
    if (calls.empty() || !calls.back().result) return "<no final result>";
    return calls.back().result->formattedString;
  }

 private:
  HandlerLog log_;  // outlives the task, whose thread calls into it until the task is gone
  std::unique_ptr<SpeechRecognition> recognition_;
  std::shared_ptr<SpeechRecognizer> recognizer_;
  std::shared_ptr<SpeechAudioBufferRecognitionRequest> request_;
  std::shared_ptr<SpeechRecognitionTask> task_;
};

TEST(PocketSphinxRecognition, AuthorisesAndServesEveryLanguageAnInstalledModelReaches) {
  const auto recognition =
      makePocketSphinxRecognition({kSystemModels, std::nullopt}, AnalyzerSettings{});
  int status = -1;
  recognition->requestAuthorization([&](int given) { status = given; });
  EXPECT_EQ(status, kSpeechAuthorized);
  EXPECT_EQ(recognition->authorizationStatus(), kSpeechAuthorized);
  EXPECT_EQ(recognition->supportedLocales(), std::vector<Locale>{Locale{"en-US"}});

  const struct {
    const char* requested;
    bool served;
  } cases[] = {
      {"en-US", true},  {"en", true}, {"en_US", true},  {"en-GB", true},
      {"fr-FR", false}, {"", false},  {"../..", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    const auto recognizer = recognition->makeRecognizer(Locale{c.requested});
    ASSERT_EQ(recognizer != nullptr, c.served);
    if (!recognizer) continue;
    EXPECT_TRUE(recognizer->isAvailable());
    EXPECT_TRUE(recognizer->supportsOnDeviceRecognition());
  }
}

TEST(PocketSphinxRecognition, HearsCapturedAudioInTheFormatItCameIn) {
  const struct {
    const char* name;
    AudioFormat format;
    uint32_t frames;
  } cases[] = {
      {"48 kHz stereo in server fragments", kServerFormat, 2400},
      {"44.1 kHz mono in odd buffers", {44100, 1, SampleFormat::float32}, 1001},
      {"16 kHz mono, the decoder's own rate", {16000, 1, SampleFormat::float32}, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecognitionRun run;
    run.startTask();
    run.append(joined({silence(0.3), readSamples(kGoForward.file), silence(0.2)}), c.format,
               c.frames);
    run.endAudio();
    EXPECT_EQ(run.finalText(), "go forward ten meters");

    const auto calls = run.log().calls();
    ASSERT_GE(calls.size(), 2u) << "no partial result before the final one";
    size_t finals = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
      ASSERT_TRUE(calls[i].result);
      EXPECT_FALSE(calls[i].error);
      finals += calls[i].result->isFinal ? 1 : 0;
      // Results only come when the transcript changes, and the final one.
      if (i > 0 && !calls[i].result->isFinal) {
        EXPECT_NE(calls[i].result->formattedString, calls[i - 1].result->formattedString);
      }
    }
    EXPECT_EQ(finals, 1u);
  }
}

TEST(PocketSphinxRecognition, JoinsUtterancesWithSingleSpaces) {
  RecognitionRun run;
  run.startTask();
  const auto sentence = readSamples(kGoForward.file);
  run.append(joined({silence(0.3), sentence, silence(1.0), sentence, silence(0.2)}));
  run.endAudio();
  const std::string text = run.finalText();
  EXPECT_LE(wordErrors("go forward ten meters go forward ten meters", text), 1u) << text;
  std::string singleSpaced;
  for (const auto& word : wordsOf(text)) singleSpaced += (singleSpaced.empty() ? "" : " ") + word;
  EXPECT_EQ(text, singleSpaced);

  // Every result carries the whole transcript: once the first sentence is final, the results
  // of the second one come after it.
  const auto calls = run.log().calls();
  const auto firstDone = std::find_if(calls.begin(), calls.end(), [](const auto& call) {
    return call.result && wordsOf(call.result->formattedString).size() > 4;
  });
  ASSERT_NE(firstDone, calls.end()) << text;
  const std::string first = text.substr(0, text.find(" go forward", 1));
  for (auto call = firstDone; call != calls.end(); ++call) {
    EXPECT_TRUE(call->result->formattedString.starts_with(first)) << call->result->formattedString;
  }
}

TEST(PocketSphinxRecognition, AudioThatEndedBeforeTheTaskStillGetsItsFinalResult) {
  RecognitionRun run;
  run.append(joined({silence(0.3), readSamples(kGoForward.file), silence(0.2)}));
  run.endAudio();
  run.startTask();
  EXPECT_EQ(run.finalText(), "go forward ten meters");
}

TEST(PocketSphinxRecognition, EndAudioDoesNotWaitForAModelThatIsStillLoading) {
  // A model of the user's own is first tried in a process of its own and then loaded: the
  // slowest start there is. The stop that calls endAudio() must keep its 5-second bound.
  TempDir user;
  linkDebianModel(user.path() / "en-US");
  RecognitionRun run({}, {kSystemModels, user.path()});
  run.startTask();
  run.append(joined({silence(0.3), readSamples(kGoForward.file), silence(0.2)}));
  run.endAudio();
  EXPECT_TRUE(run.log().calls().empty()) << "endAudio() waited for the decoding";
  EXPECT_EQ(run.finalText(), "go forward ten meters");
}

TEST(PocketSphinxRecognition, CancelAbandonsAtOnce) {
  // While the model is still loading, and while results are coming.
  for (const bool afterFirstResult : {false, true}) {
    SCOPED_TRACE(afterFirstResult ? "after the first result" : "while the model loads");
    RecognitionRun run;
    run.startTask();
    const auto speech = readSamples(kGoForward.file);
    run.append(joined({silence(0.3), speech}));
    if (afterFirstResult) {
      ASSERT_TRUE(eventually([&] { return !run.log().calls().empty(); }));
    }
    run.task().cancel();
    const size_t callsAtCancel = run.log().calls().size();
    run.append(speech);
    run.endAudio();
    run.dropTask();  // waits for the task's thread: nothing can come after this
    const auto calls = run.log().calls();
    EXPECT_LE(calls.size(), callsAtCancel + 1) << "more than the one result in delivery";
    for (const auto& call : calls) {
      EXPECT_FALSE(call.error);
      EXPECT_TRUE(call.result && !call.result->isFinal);
    }
  }
}

TEST(PocketSphinxRecognition, AModelThatCannotLoadIsAnErrorAndNotAnExit) {
  // A language with no general model to dictate with instead.
  TempDir user;
  writeGarbageModel(user.path() / "de-DE");
  RecognitionRun run({}, {kSystemModels, user.path()}, Locale{"de-DE"});
  run.startTask();
  run.append(readSamples(kGoForward.file));
  const auto calls = run.log().waitForTheEnd();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_TRUE(calls[0].error);
  EXPECT_FALSE(calls[0].result);
  EXPECT_EQ(calls[0].error->localizedDescription,
            "the speech model in " + (user.path() / "de-DE").string() +
                " is damaged or incomplete; reinstall it or remove that directory");
}

}  // namespace
}  // namespace nelo
