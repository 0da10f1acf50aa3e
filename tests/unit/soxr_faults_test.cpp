// The converter when libsoxr fails, and when it is handed buffers of another format: each failure
// comes back as an error value, and the converter is still there to report it. The unit tests are
// linked with --wrap for the two libsoxr calls that can fail, so every call goes through the
// wrappers below, which pass it on unless a test has armed a failure.
#include <soxr.h>

#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "platform/soxr/soxr_converter.h"

namespace {

std::atomic<bool> createFails{false};
std::atomic<bool> processFails{false};

}  // namespace

extern "C" {

soxr_t __real_soxr_create(double inputRate, double outputRate, unsigned channels,
                          soxr_error_t* error, const soxr_io_spec_t* io,
                          const soxr_quality_spec_t* quality, const soxr_runtime_spec_t* runtime);
soxr_error_t __real_soxr_process(soxr_t resampler, soxr_in_t in, size_t inputFrames,
                                 size_t* usedFrames, soxr_out_t out, size_t outputFrames,
                                 size_t* producedFrames);

soxr_t __wrap_soxr_create(double inputRate, double outputRate, unsigned channels,
                          soxr_error_t* error, const soxr_io_spec_t* io,
                          const soxr_quality_spec_t* quality, const soxr_runtime_spec_t* runtime) {
  if (createFails) {
    if (error != nullptr) *error = "injected: no memory";
    return nullptr;
  }
  return __real_soxr_create(inputRate, outputRate, channels, error, io, quality, runtime);
}

soxr_error_t __wrap_soxr_process(soxr_t resampler, soxr_in_t in, size_t inputFrames,
                                 size_t* usedFrames, soxr_out_t out, size_t outputFrames,
                                 size_t* producedFrames) {
  if (processFails) {
    if (usedFrames != nullptr) *usedFrames = 0;
    if (producedFrames != nullptr) *producedFrames = 0;
    return "injected: resampling failed";
  }
  return __real_soxr_process(resampler, in, inputFrames, usedFrames, out, outputFrames,
                             producedFrames);
}

}  // extern "C"

namespace nelo {
namespace {

const AudioFormat kCapture{48000, 2, SampleFormat::float32};
const AudioFormat kDecoder{16000, 1, SampleFormat::float32};

// Disarms the failures whatever way a test ends.
struct Faults {
  ~Faults() {
    createFails = false;
    processFails = false;
  }
};

std::shared_ptr<PcmBuffer> tone(const AudioFormat& format, uint32_t frames) {
  auto buffer = PcmBuffer::make(format, frames);
  for (uint32_t c = 0; c < format.channelCount; ++c) {
    for (uint32_t i = 0; i < frames; ++i) buffer->floatChannelData()[c][i] = float(i % 32) / 64.0f;
  }
  buffer->setFrameLength(frames);
  return buffer;
}

// Hands the buffer over once, as the capture tap does.
ConverterOutputStatus convertOnce(AudioConverter& converter, std::shared_ptr<const PcmBuffer> input,
                                  PcmBuffer& output, MaybeError& error) {
  bool handed = false;
  return converter.convert(output, error, [&](uint32_t, ConverterInputStatus& status) {
    status = handed ? ConverterInputStatus::noDataNow : ConverterInputStatus::haveData;
    const bool first = !handed;
    handed = true;
    return first ? input : nullptr;
  });
}

TEST(SoxrFaults, AResamplerThatCannotBeMadeMeansNoConverter) {
  Faults faults;
  createFails = true;
  EXPECT_EQ(SoxrConverter::make(kCapture, kDecoder), nullptr);
  // Equal rates need no resampler.
  EXPECT_NE(SoxrConverter::make(kCapture, {48000, 1, SampleFormat::float32}), nullptr);
}

TEST(SoxrFaults, EachFailureComesBackAsAnError) {
  struct Case {
    const char* what;
    bool drain;                     // the failure comes at drain(), after a good conversion
    AudioFormat input = kCapture;   // what the buffer handed in holds
    AudioFormat output = kDecoder;  // what the output buffer holds
    bool processFails = false;
    bool createFails = false;
    std::string expected;
  };
  const Case cases[] = {
      {"resampling fails", false, kCapture, kDecoder, true, false, "injected: resampling failed"},
      {"flushing fails", true, kCapture, kDecoder, true, false, "injected: resampling failed"},
      {"no new resampler after the flush", true, kCapture, kDecoder, false, true,
       "could not renew the resampler"},
      {"an input buffer of another channel count",
       false,
       {48000, 1, SampleFormat::float32},
       kDecoder,
       false,
       false,
       "input buffer has the wrong format"},
      {"an output buffer of another channel count",
       false,
       kCapture,
       {16000, 2, SampleFormat::float32},
       false,
       false,
       "output buffer has the wrong format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Faults faults;
    const auto converter = SoxrConverter::make(kCapture, kDecoder);
    ASSERT_NE(converter, nullptr);
    auto output = PcmBuffer::make(c.output, 4096);
    MaybeError error;
    ConverterOutputStatus status;
    if (c.drain) {
      // Room for all of it, so that the drain has nothing left to deliver and flushes.
      ASSERT_NE(convertOnce(*converter, tone(c.input, 4800), *output, error),
                ConverterOutputStatus::error);
      processFails = c.processFails;
      createFails = c.createFails;
      status = converter->drain(*output, error);
    } else {
      processFails = c.processFails;
      createFails = c.createFails;
      status = convertOnce(*converter, tone(c.input, 4800), *output, error);
    }
    EXPECT_EQ(status, ConverterOutputStatus::error);
    EXPECT_EQ(error ? error->localizedDescription : "(no error)", c.expected);
  }
}

}  // namespace
}  // namespace nelo
