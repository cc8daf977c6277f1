#include <cstdio>

#include "app/app_framework.h"
#include "platform/os/os.h"

int main() {
  // Without a display there is nobody to show a window or a message box to.
  if (!os::Startup()) {
    std::fprintf(stderr, "no display: %s\n", os::StartupFailure().c_str());
    return 1;
  }
  return WinMain(nullptr, nullptr, "", 1);
}
