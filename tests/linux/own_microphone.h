#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace nelo::test {

// A microphone of a test's own on a PulseAudio server: a sink to play into and a capture source
// remapped from its monitor, as the test server's VMIC is made. Tests running side by side would
// otherwise hear each other's recordings. It carries no device class, so the server's default
// source stays as it was.
class OwnMicrophone {
 public:
  explicit OwnMicrophone(std::string server);
  ~OwnMicrophone();
  OwnMicrophone(const OwnMicrophone&) = delete;
  OwnMicrophone& operator=(const OwnMicrophone&) = delete;

  const std::string& uid() const { return source_; }

  // Plays a recording of the test data (or at an absolute path) into the sink, to its end.
  void play(const std::string& file) const;
  // Plays a recording as play() does while a recorder of the test's own takes what the capture
  // source gives, from before the playback starts until `after` past its end: the server's copy
  // of what every client of the source hears, 16 kHz mono. An audio server that drops or
  // garbles a moment of it does so in this copy too.
  std::vector<float> playRecorded(const std::string& file, std::chrono::milliseconds after) const;
  // Takes the capture source away, as when a USB microphone is pulled out.
  void unplug();

 private:
  std::string load(const std::string& arguments);

  std::string server_;
  std::string sink_;
  std::string source_;
  std::string sinkModule_;
  std::string sourceModule_;
};

}  // namespace nelo::test
