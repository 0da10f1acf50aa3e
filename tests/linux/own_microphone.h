#pragma once

#include <string>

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
