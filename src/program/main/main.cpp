#include <cstdio>

#include "app/app_framework.h"
#include "platform/os/os.h"

namespace {

// Until its first frame is shown the main thread has the machine to itself: the sounds'
// conversions and the SoundFont load that the application object starts wait (RunLoop
// lets them go). Set before the static objects are built.
__attribute__((constructor(102))) void HoldStartupWork() { os::HoldBackgroundWork(); }

}  // namespace

int main() {
  // Without a display there is nobody to show a window or a message box to.
  if (!os::Startup()) {
    std::fprintf(stderr, "no display: %s\n", os::StartupFailure().c_str());
    return 1;
  }
  const int code = WinMain(nullptr, nullptr, "", 1);
  // The display closes before the process ends, and with it the graphics driver's threads.
  os::Shutdown();
  return code;
}
