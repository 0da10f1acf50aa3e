#include "own_microphone.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cctype>

#include "pulse_fixture.h"
#include "recordings.h"

namespace nelo::test {

OwnMicrophone::OwnMicrophone(std::string server) : server_(std::move(server)) {
  static std::atomic<int> count{0};
  const std::string suffix = std::to_string(::getpid()) + "_" + std::to_string(count++);
  sink_ = "FEED_" + suffix;
  source_ = "VMIC_" + suffix;
  sinkModule_ = load("module-null-sink sink_name=" + sink_ +
                     " format=s16le rate=48000 channels=2 norewinds=1");
  sourceModule_ = load("module-remap-source source_name=" + source_ + " master=" + sink_ +
                       ".monitor format=s16le rate=48000 channels=2");
}

OwnMicrophone::~OwnMicrophone() {
  for (const auto& module : {sourceModule_, sinkModule_}) {
    if (!module.empty()) runCommand("pactl unload-module " + module, server_);
  }
}

void OwnMicrophone::play(const std::string& file) const {
  const std::string path = file.starts_with("/") ? file : kTestData + "/" + file;
  const std::string command =
      file.ends_with(".raw")
          ? "pacat --playback --raw --format=s16le --rate=16000 --channels=1 --device=" + sink_ +
                " " + path
          : "paplay --device=" + sink_ + " " + path;
  EXPECT_EQ(runCommand(command, server_).status, 0) << command;
}

void OwnMicrophone::unplug() {
  EXPECT_EQ(runCommand("pactl unload-module " + sourceModule_, server_).status, 0);
  sourceModule_.clear();
}

std::string OwnMicrophone::load(const std::string& arguments) {
  const auto result = runCommand("pactl load-module " + arguments, server_);
  EXPECT_EQ(result.status, 0) << arguments;
  std::string index = result.output;
  while (!index.empty() && std::isspace(static_cast<unsigned char>(index.back()))) {
    index.pop_back();
  }
  return index;
}

}  // namespace nelo::test
