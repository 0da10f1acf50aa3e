#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "platform/analyzer_input_stream.h"
#include "platform/soxr/soxr_converter.h"
#include "platform/speech_recognition.h"

namespace nelo {

// The buffer request of the older recogniser interface. It takes buffers in whatever format the
// capture delivers, converts them to the 16 kHz mono the decoder takes and queues them on the
// stream that the task's analysis consumes, so the capture thread never waits for decoding.
// Safe to call from any thread.
class PocketSphinxRequest : public SpeechAudioBufferRecognitionRequest {
 public:
  static constexpr AudioFormat kDecoderFormat{16000, 1, SampleFormat::float32};

  void setShouldReportPartialResults(bool value) override;
  // Recognition is always on the device.
  void setRequiresOnDeviceRecognition(bool /*value*/) override {}
  // The decoder cannot hear punctuation that is not spoken; the spoken kind is always written
  // (AnalyzerSettings::formatText).
  void setAddsPunctuation(bool /*value*/) override {}
  void setContextualStrings(std::vector<std::string> strings) override;
  // Converts on the calling thread; a buffer whose format changes starts a new converter.
  void append(std::shared_ptr<const PcmBuffer> buffer) override;
  // Ends the audio and returns at once: the task's analysis decodes what is queued, however long
  // its model takes to load, and its final result comes on the task's thread.
  void endAudio() override;

  bool shouldReportPartialResults();
  std::vector<std::string> contextualStrings();
  const std::shared_ptr<AnalyzerInputStream>& stream() const { return stream_; }

 private:
  const std::shared_ptr<AnalyzerInputStream> stream_ = std::make_shared<AnalyzerInputStream>();

  Mutex mutex_;
  bool reportsPartialResults_ GUARDED_BY(mutex_) = true;
  std::vector<std::string> contextualStrings_ GUARDED_BY(mutex_);
  std::unique_ptr<SoxrConverter> converter_ GUARDED_BY(mutex_);
  AudioFormat convertedFrom_ GUARDED_BY(mutex_);
  bool ended_ GUARDED_BY(mutex_) = false;
};

}  // namespace nelo
