// nelo-speech on the Linux platform as an operating system of the older generation runs it:
// start-up sees version 15.0.0 and builds the legacy session, which dictates through the older
// recogniser interface over the same PocketSphinx engine. Built for the tests only, so that the
// end-to-end tests drive both sessions on real audio; never installed.
#include "app/startup.h"
#include "platform/platform.h"

namespace {

class OlderSystem : public nelo::PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;

  nelo::OperatingSystemVersion operatingSystemVersion() override { return {15, 0, 0}; }
};

}  // namespace

int main(int argc, char** argv) {
  // Both live as long as the process, which never returns from here.
  static auto linuxPlatform = nelo::makePlatform();
  static OlderSystem platform(*linuxPlatform);
  nelo::runProcess(argc, argv, platform);
}
