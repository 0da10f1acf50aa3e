/*
 * Turns a list of audio segments into buffers at the device's rate. fill asks next for one mono
 * sample at a time and copies it to every channel; next walks the segments and has loadRecording
 * read and resample a file as its segment begins. The position only moves forward, so a source
 * plays once, and it has no lock of its own.
 */
#include "platform/sim/sim_audio_source.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/soxr/soxr_converter.h"

namespace nelo::sim {

SimAudioSource::SimAudioSource(const Json& audio, const AudioFormat& format)
    : segments_(audio.value("segments", Json::array())),
      endAfterSegments_(audio.value("then", std::string("silence")) == "end"),
      speed_(audio.value("speed", 1.0)),
      format_(format) {
  // next loads a recording only when it moves on to a segment, so the first one has to be loaded
  // here.
  if (segment_ < segments_.size()) loadRecording(segments_[segment_]);
}

// Each failure returns with recording_ empty. The segment then has length 0 and next passes over
// it without a sound or an error.
void SimAudioSource::loadRecording(const Json& segment) {
  recording_.clear();
  if (!segment.contains("file")) return;
  const std::string path = segment.value("file", "");
  SF_INFO info{};
  // Headerless audio cannot describe itself, so libsndfile needs the rate, channels and format
  // before opening; for other files info has to stay zeroed.
  if (const auto raw = segment.find("raw"); raw != segment.end()) {
    info.samplerate = raw->value("sampleRate", 16000);
    info.channels = raw->value("channels", 1);
    info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16;
  }
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return;
  std::vector<float> interleaved(size_t(info.frames) * size_t(info.channels));
  sf_readf_float(file, interleaved.data(), info.frames);
  sf_close(file);

  const AudioFormat fileFormat{double(info.samplerate), uint32_t(info.channels)};
  const AudioFormat mono{format_.sampleRate, 1};
  // An empty file still gets a buffer of one frame; its length is set to 0 below.
  auto input = PcmBuffer::make(fileFormat, uint32_t(std::max<sf_count_t>(info.frames, 1)));
  auto converter = SoxrConverter::make(fileFormat, mono);
  if (!input || !converter) return;
  for (sf_count_t frame = 0; frame < info.frames; ++frame) {
    for (int c = 0; c < info.channels; ++c) {
      // libsndfile interleaves the channels while the buffer keeps them apart: in stereo, frame 3
      // of channel 1 comes from index 3 * 2 + 1 = 7.
      input->floatChannelData()[c][frame] =
          interleaved[size_t(frame) * size_t(info.channels) + size_t(c)];
    }
  }
  input->setFrameLength(uint32_t(info.frames));
  const double ratio = format_.sampleRate / double(info.samplerate);
  // One second at 16000 Hz for a 48000 Hz device has ratio 3 and gets room for 48000 + 4096
  // frames.
  auto output = PcmBuffer::make(mono, uint32_t(double(info.frames) * ratio) + 4096);
  MaybeError error;
  bool handed = false;
  std::shared_ptr<const PcmBuffer> shared = input;
  converter->convert(*output, error, [&](uint32_t, ConverterInputStatus& status) {
    // The whole recording is handed over in one piece; later requests are told there is no data.
    status = handed ? ConverterInputStatus::noDataNow : ConverterInputStatus::haveData;
    std::shared_ptr<const PcmBuffer> given = handed ? nullptr : shared;
    handed = true;
    return given;
  });
  recording_.assign(output->floatChannelData()[0],
                    output->floatChannelData()[0] + output->frameLength());
  // Fetches the frames the converter still holds after its input ran out, which would otherwise be
  // missing from the recording's end.
  auto tail = PcmBuffer::make(mono, 4096);
  converter->drain(*tail, error);
  recording_.insert(recording_.end(), tail->floatChannelData()[0],
                    tail->floatChannelData()[0] + tail->frameLength());
}

bool SimAudioSource::next(float& sample) {
  while (segment_ < segments_.size()) {
    const Json& segment = segments_[segment_];
    const double rate = format_.sampleRate;
    uint64_t length = 0;
    if (segment.contains("file")) {
      length = recording_.size();
    } else if (segment.contains("silence")) {
      length = uint64_t(segment.value("silence", 0.0) * rate);
    } else {
      // The fraction of a frame is dropped: 0.5 seconds at 48000 Hz is 24000 frames, and a segment
      // without "seconds" has none and is skipped.
      length = uint64_t(segment.value("seconds", 0.0) * rate);
    }
    if (position_ < length) {
      const uint64_t i = position_++;
      if (segment.contains("file")) {
        sample = recording_[i];
      } else if (segment.contains("tone")) {
        const Json& tone = segment["tone"];
        // The phase starts at 0 in each segment. A 1000 Hz tone at 48000 Hz reaches its peak at i
        // = 12, a quarter of a cycle.
        const double phase = 2 * std::numbers::pi * tone.value("hz", 440.0) * double(i) / rate;
        sample = float(tone.value("amplitude", 0.5) * std::sin(phase));
      } else if (segment.contains("constant")) {
        sample = segment.value("constant", 0.0f);
      } else {
        sample = 0;
      }
      return true;
    }
    ++segment_;
    position_ = 0;
    if (segment_ < segments_.size()) loadRecording(segments_[segment_]);
  }
  sample = 0;
  // Unless "then" is "end", silence follows without limit and fill keeps returning full buffers.
  return !endAfterSegments_;
}

bool SimAudioSource::fill(PcmBuffer& buffer) {
  const uint32_t frames = buffer.frameCapacity();
  uint32_t filled = 0;
  for (; filled < frames; ++filled) {
    float sample;
    if (!next(sample)) break;
    for (uint32_t c = 0; c < format_.channelCount; ++c) {
      if (float* const* floats = buffer.floatChannelData()) {
        floats[c][filled] = sample;
      } else {
        // Full scale is lopsided in int16: -1.0 becomes -32768, but 1.0 would become 32768 and is
        // held at 32767.
        const float scaled = std::clamp(sample * 32768.0f, -32768.0f, 32767.0f);
        buffer.int16ChannelData()[c][filled] = int16_t(std::lrint(scaled));
      }
    }
  }
  // The last buffer may be short: with 1000 frames left and room for 4096 it holds 1000 and still
  // counts as filled; the next call returns false.
  buffer.setFrameLength(filled);
  return filled > 0;
}

}  // namespace nelo::sim
