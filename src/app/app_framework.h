// The application framework: main window, graphics system and device, the device
// enumeration tables, the message loop and the frame step. It calls its virtual
// hooks at fixed moments; the game's class fills them.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"
#include "platform/os/types.h"

namespace os {
struct Cursor;
}

enum ErrorKind : std::int32_t;

constexpr std::uint32_t MaxAdapters = 10;
constexpr std::uint32_t MaxDevicesPerAdapter = 5;
constexpr std::uint32_t MaxModesPerDevice = 150;
constexpr std::uint32_t MaxEnumeratedModes = 100;
constexpr std::uint32_t MaxEnumeratedFormats = 20;
constexpr int StatsLineSize = 256;

struct ModeRecord {
  std::uint32_t width;
  std::uint32_t height;
  gfx::Format format;
  std::uint32_t behaviourFlags;
  gfx::Format depthStencilFormat;  // Unknown when no depth buffer was asked for
};

struct DeviceRecord {
  gfx::DeviceType deviceType;
  gfx::Caps caps;
  const char* label;  // "HAL" or "REF"
  std::int32_t canWindow;
  std::uint32_t modeCount;
  ModeRecord modes[MaxModesPerDevice];
  std::uint32_t currentMode;
  std::int32_t windowed;
  gfx::MultiSampleType multisampleType;
};

struct AdapterRecord {
  gfx::AdapterInfo identifier;
  gfx::DisplayMode desktopMode;
  std::uint32_t deviceCount;
  DeviceRecord devices[MaxDevicesPerAdapter];
  std::uint32_t currentDevice;
};

// Window styles kept with the Windows numbers.
constexpr std::uint32_t WindowStyleWindowed = 0x90C20000u;    // popup, visible, caption, minimise box
constexpr std::uint32_t WindowStyleFullscreen = 0x90080000u;  // popup, system menu, visible

class AppFramework {
 public:
  AppFramework();
  virtual ~AppFramework() = default;

  // Hooks, in slot order: the defaults and SetPaused in app/app_framework.cpp,
  // ApplyWindowStyle in app/device_control.cpp; Open, RunLoop and the window messages
  // (HandleMessage) in program/app_sequences.cpp.
  virtual os::Result ApplyWindowStyle();
  virtual os::Result OnCheckDevice(const gfx::Caps* caps, std::uint32_t behaviourFlags,
                                   gfx::Format format);
  virtual os::Result OnStartup();
  virtual os::Result OnDeviceCreated();
  virtual os::Result OnDeviceRestored();
  virtual os::Result OnUpdate();
  virtual os::Result OnDraw();
  virtual os::Result OnDeviceLost();
  virtual os::Result OnDeviceDestroyed();
  virtual os::Result OnShutdown();
  virtual os::Result Open(void* instance);
  virtual int RunLoop();
  virtual os::LResult HandleMessage(os::Window* window, std::uint32_t message, os::WParam wParam,
                                    os::LParam lParam);
  virtual void SetPaused(bool pause);
  // After a device was destroyed and a new one created and restored (the device dialog, the
  // fall-back to a window): what the game held on the old device is given to the new one.
  virtual os::Result OnDeviceRecreated();

  os::Result CloseDevice();
  os::Result StartGame();  // program/app_sequences.cpp
  os::Result StepFrame();
  os::Result EnumerateAdapters();
  std::int32_t PickDepthStencilFormat(std::uint32_t adapter, gfx::DeviceType type,
                                      gfx::Format adapterFormat, gfx::Format* out);
  os::Result OpenDevice();
  os::Result ResetDevice();
  os::Result SwitchFullscreen();
  os::Result FallBackToWindow();
  os::Result ChooseDevice();
  os::Result ShowError(os::Result code, ErrorKind kind);
  // One error box "<file> <problem>" for a file the program cannot run without, then the
  // main window is closed as after a fatal error; returns AppErrorLoadMedia.
  os::Result ShowFileError(const char* file, const char* problem);

  // The current adapter, device and mode records.
  AdapterRecord& CurrentAdapterRecord() { return adapters[currentAdapter]; }
  DeviceRecord& CurrentDeviceRecord() {
    AdapterRecord& a = adapters[currentAdapter];
    return a.devices[a.currentDevice];
  }
  ModeRecord& CurrentModeRecord() {
    DeviceRecord& d = CurrentDeviceRecord();
    return d.modes[d.currentMode];
  }

  AdapterRecord adapters[MaxAdapters];
  std::uint32_t adapterCount;
  std::uint32_t currentAdapter;
  std::int32_t windowed;
  std::int32_t active;
  std::int32_t readyToDraw;
  gfx::PresentSettings presentation;
  os::Window* mainWindow;
  os::Window* focusWindow;
  gfx::System* direct3d;
  gfx::Device* device;
  gfx::Caps caps;
  gfx::SurfaceDesc backBuffer;
  std::uint32_t savedWindowStyle;
  os::Rect savedWindowRect;
  os::Rect savedClientRect;
  float appSeconds;
  float frameSeconds;
  float framesPerSecond;
  char statsLine[StatsLineSize];
  const char* caption;
  std::int32_t wantDepthBuffer;
  std::uint32_t depthBitsWanted;
  std::uint32_t stencilBitsWanted;
  std::uint32_t startWidth;
  std::uint32_t startHeight;
  std::int32_t deviceCursorInFullscreen;
  void* instanceHandle;
  // Set by a fatal error box or a file error box: the program then exits with code 1.
  std::int32_t failureShown;
};

// The object under construction / the one application; the window procedure
// forwards every message through it.
extern AppFramework* ActiveApp;

// Set once by Open from the marker files dat\debug.dat and dat\dev.dat.
extern std::uint8_t DebugMarker;
extern std::uint8_t DevStatsMarker;

// Nesting count of SetPaused.
extern std::int32_t PauseCount;

// Window procedure of the main window.
os::LResult ForwardWindowMessage(os::Window* window, std::uint32_t message, os::WParam wParam,
                                 os::LParam lParam);

// The device's hardware cursor from a system cursor (unused: nothing turns it on).
os::Result SetDeviceCursorFromIcon(gfx::Device* device, os::Cursor* cursor);

int CompareModeRecords(const void* a, const void* b);

// Makes the graphics system in Open; tests put a fake one here.
extern gfx::System* (*CreateGraphicsSystem)();

// Frame-rate measurement of the frame step: frames since, and the clock time of,
// the last measurement.
extern std::uint32_t FrameCounter;
extern float FrameRateStart;

// The program's entry (program/win_main.cpp): opens the application and runs its loop.
// 0 at exit, 1 when the language text or a font picture is missing or unreadable.
int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand);
