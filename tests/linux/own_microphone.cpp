/*
 * Drives a PulseAudio server through its command-line tools to give a test a private sink and
 * capture source, and plays recordings into that sink. The constructor keeps the module indexes
 * that pactl prints; unplugging and destruction unload by them, and an empty index means there is
 * nothing to unload. Recording while playing uses libpulse's simple API on a second thread, which
 * shares the sample buffer and a stop count with the caller.
 */
#include "own_microphone.h"

#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <thread>

#include "pulse_fixture.h"
#include "recordings.h"

namespace nelo::test {

OwnMicrophone::OwnMicrophone(std::string server) : server_(std::move(server)) {
  static std::atomic<int> count{0};
  // The process id separates test processes and the counter separates objects within one: process
  // 4242 makes FEED_4242_0, then FEED_4242_1.
  const std::string suffix = std::to_string(::getpid()) + "_" + std::to_string(count++);
  sink_ = "FEED_" + suffix;
  source_ = "VMIC_" + suffix;
  sinkModule_ = load("module-null-sink sink_name=" + sink_ +
                     " format=s16le rate=48000 channels=2 norewinds=1");
  // The remapped source names the sink's monitor as its master, so the sink has to be loaded
  // first.
  sourceModule_ = load("module-remap-source source_name=" + source_ + " master=" + sink_ +
                       ".monitor format=s16le rate=48000 channels=2");
}

OwnMicrophone::~OwnMicrophone() {
  // Reverse order of loading, since the source depends on the sink's monitor.
  for (const auto& module : {sourceModule_, sinkModule_}) {
    if (!module.empty()) runCommand("pactl unload-module " + module, server_);
  }
}

void OwnMicrophone::play(const std::string& file) const {
  const std::string path = file.starts_with("/") ? file : kTestData + "/" + file;
  // Raw files have no header, so their sample format must be spelled out for pacat.
  const std::string command =
      file.ends_with(".raw")
          ? "pacat --playback --raw --format=s16le --rate=16000 --channels=1 --device=" + sink_ +
                " " + path
          : "paplay --device=" + sink_ + " " + path;
  EXPECT_EQ(runCommand(command, server_).status, 0) << command;
}

std::vector<float> OwnMicrophone::playRecorded(const std::string& file,
                                               std::chrono::milliseconds after) const {
  constexpr uint32_t kCopyRate = 16000;
  constexpr size_t kChunk = kCopyRate / 10;
  const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, kCopyRate, 1};
  // Fragments of 100 ms, not the server's default of seconds; no shorter, or PipeWire would
  // run its graph in smaller quanta than the engine's capture asks for.
  const pa_buffer_attr buffering{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1),
                                 uint32_t(kChunk * sizeof(float))};
  int error = 0;
  // Returns once the stream records, so nothing of the playback comes before it.
  pa_simple* recorder =
      pa_simple_new(server_.c_str(), "nelo-tests", PA_STREAM_RECORD, source_.c_str(), "server copy",
                    &format, nullptr, &buffering, &error);
  if (!recorder) {
    ADD_FAILURE() << "cannot record " << source_ << ": " << pa_strerror(error);
    // The file is still played, so whatever else listens to the source gets its input.
    play(file);
    return {};
  }
  const auto started = std::chrono::steady_clock::now();
  std::vector<float> copy;
  // The samples to take: unknown until the playback has ended, then as many as had been
  // recorded by then, however late the server delivers them.
  std::atomic<size_t> wanted = SIZE_MAX;
  std::thread reading([&] {
    std::vector<float> chunk(kChunk);
    // Checked between whole chunks, so the copy can run over by less than one: 2.05 s wants 32800
    // samples and gets 21 chunks, 33600.
    while (copy.size() < wanted) {
      int readError = 0;
      if (pa_simple_read(recorder, chunk.data(), chunk.size() * sizeof(float), &readError) < 0) {
        ADD_FAILURE() << "recording " << source_ << ": " << pa_strerror(readError);
        return;
      }
      copy.insert(copy.end(), chunk.begin(), chunk.end());
    }
  });
  play(file);
  std::this_thread::sleep_for(after);
  const std::chrono::duration<double> recorded = std::chrono::steady_clock::now() - started;
  wanted = size_t(recorded.count() * kCopyRate);
  reading.join();
  // Only after the join, because the thread reads from the recorder and fills the copy until then.
  pa_simple_free(recorder);
  return copy;
}

void OwnMicrophone::unplug() {
  EXPECT_EQ(runCommand("pactl unload-module " + sourceModule_, server_).status, 0);
  // Keeps the destructor from unloading the same module again.
  sourceModule_.clear();
}

std::string OwnMicrophone::load(const std::string& arguments) {
  const auto result = runCommand("pactl load-module " + arguments, server_);
  EXPECT_EQ(result.status, 0) << arguments;
  std::string index = result.output;
  // pactl ends the index with a newline, which would otherwise end up in the unload command.
  while (!index.empty() && std::isspace(static_cast<unsigned char>(index.back()))) {
    index.pop_back();
  }
  return index;
}

}  // namespace nelo::test
