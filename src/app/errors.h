// The framework's own result codes and the kinds of error box AppFramework::ShowError
// raises (the member itself is declared with the framework in app/app_framework.h).
#pragma once

#include <cstdint>

#include "platform/os/types.h"

enum AppError : os::Result {
  AppErrorInitDirect3D = static_cast<os::Result>(0x82000001u),
  AppErrorNoCompatibleDevice = static_cast<os::Result>(0x82000003u),
  AppErrorDesktopWindow = static_cast<os::Result>(0x82000004u),
  AppErrorNoHardwareAccel = static_cast<os::Result>(0x82000005u),
  AppErrorHardwareFeatures = static_cast<os::Result>(0x82000006u),
  AppErrorHardwareNoWindow = static_cast<os::Result>(0x82000007u),
  AppErrorHardwareDesktopSettings = static_cast<os::Result>(0x82000008u),
  AppErrorHardwareFeaturesDesktop = static_cast<os::Result>(0x82000009u),
  AppErrorReferenceCount = static_cast<os::Result>(0x8200000Au),
  AppErrorLoadMedia = static_cast<os::Result>(0x8200000Bu),
  AppErrorResetDevice = static_cast<os::Result>(0x8200000Cu),
};

enum ErrorKind : std::int32_t {
  ErrorKindFatal = 1,            // error box, then the main window is closed
  ErrorKindReferenceDevice = 2,  // warning box; the program goes on on the reference device
};

// Size of the buffer the box text is composed in.
constexpr int ErrorTextSize = 512;
