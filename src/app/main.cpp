#include "app/startup.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // The platform lives as long as the process, which never returns from here.
  static auto platform = nelo::makePlatform();
  nelo::runProcess(argc, argv, *platform);
}
