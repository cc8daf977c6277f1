// The framework object: construction, the default hooks, the window procedure, the
// frame step, pausing and closing the device.
#include "app/app_framework.h"

#include <cstdio>

#include "app/clock.h"
#include "app/game_app.h"
#include "app/screens.h"
#include "platform/os/os.h"

// Holds the state and the per-frame control of the single application object. Its constructor
// registers the object in ActiveApp, through which the window procedure reaches the virtual
// HandleMessage. StepFrame checks the device first, then reads the clock and runs OnUpdate, OnDraw
// and Present in that order; a failing hook ends the step before anything is presented. SetPaused
// nests, and stops or resumes the same clock that StepFrame reads. CloseDevice tears the device
// down through the hooks that a derived class overrides.
AppFramework* ActiveApp = nullptr;
std::uint8_t DebugMarker = 0;
std::uint8_t DevStatsMarker = 0;
std::int32_t PauseCount = 0;
std::uint32_t FrameCounter = 0;
float FrameRateStart = 0.0f;
gfx::System* (*CreateGraphicsSystem)() = gfx::OpenSystem;

AppFramework::AppFramework() {
  ActiveApp = this;
  failureShown = 0;
  adapterCount = 0;
  currentAdapter = 0;
  windowed = 0;
  active = 0;
  readyToDraw = 0;
  presentation = gfx::PresentSettings{};
  mainWindow = nullptr;
  focusWindow = nullptr;
  direct3d = nullptr;
  device = nullptr;
  savedWindowStyle = 0;
  appSeconds = 0.0f;
  frameSeconds = 0.0f;
  framesPerSecond = 0.0f;
  statsLine[0] = 0;
  caption = "D3D8 Application";
  wantDepthBuffer = 0;
  depthBitsWanted = 16;
  stencilBitsWanted = 0;
  startWidth = 800;
  startHeight = 600;
  deviceCursorInFullscreen = 0;
  instanceHandle = nullptr;
}

// The defaults report success, so a derived class overrides only the moments it needs.
os::Result AppFramework::OnCheckDevice(const gfx::Caps*, std::uint32_t, gfx::Format) { return 0; }
os::Result AppFramework::OnStartup() { return 0; }
os::Result AppFramework::OnDeviceCreated() { return 0; }
os::Result AppFramework::OnDeviceRestored() { return 0; }
os::Result AppFramework::OnUpdate() { return 0; }
os::Result AppFramework::OnDraw() { return 0; }
os::Result AppFramework::OnDeviceLost() { return 0; }
os::Result AppFramework::OnDeviceDestroyed() { return 0; }
os::Result AppFramework::OnDeviceRecreated() { return 0; }
os::Result AppFramework::OnShutdown() { return 0; }

os::LResult ForwardWindowMessage(os::Window* window, std::uint32_t message, os::WParam wParam,
                                 os::LParam lParam) {
  return ActiveApp->HandleMessage(window, message, wParam, lParam);
}

// The hooks run while the device still exists, and the device is released before the system that
// created it. Without a device only OnShutdown runs; its result is the one returned.
os::Result AppFramework::CloseDevice() {
  active = 0;
  readyToDraw = 0;
  if (device != nullptr) {
    OnDeviceLost();
    OnDeviceDestroyed();
    device->Release();
    device = nullptr;
    if (direct3d != nullptr) direct3d->Release();
    direct3d = nullptr;
  }
  return OnShutdown();
}

os::Result AppFramework::StepFrame() {
  os::Result hr = device->TestCooperativeLevel();
  if (os::Failed(hr)) {
    // A lost device cannot be reset yet, so the frame is skipped as a success and the next step
    // asks again.
    if (hr == gfx::kDeviceLost) return 0;
    if (hr == gfx::kDeviceNotReset) {
      if (windowed) {
        // A windowed back buffer uses the desktop's format, which may have changed meanwhile, so
        // it is read again before the reset.
        AdapterRecord& adapter = CurrentAdapterRecord();
        direct3d->GetAdapterDisplayMode(currentAdapter, &adapter.desktopMode);
        presentation.backBufferFormat = adapter.desktopMode.format;
      }
      return ResetDevice();
    }
    return hr;
  }

  const float appTime = static_cast<float>(HandleClockRequest(ClockSinceStart));
  const float elapsed = static_cast<float>(HandleClockRequest(ClockSinceLast));
  // With no time elapsed, nothing is updated, drawn or counted.
  if (elapsed == 0.0f) return 0;

  appSeconds = appTime;
  frameSeconds = elapsed;
  hr = OnUpdate();
  if (os::Failed(hr)) return hr;
  hr = OnDraw();
  if (os::Failed(hr)) return hr;
  if (device == nullptr) return 0;  // the window was closed during the frame

  const float now = static_cast<float>(HandleClockRequest(ClockNow));
  ++FrameCounter;
  // The rate is an average over slightly more than a second: 90 frames in 1.5 s give 60. The stats
  // text is renewed only at these moments.
  if (now - FrameRateStart > 1.0f) {
    framesPerSecond = static_cast<float>(FrameCounter) / (now - FrameRateStart);
    FrameRateStart = now;
    FrameCounter = 0;
    if (DevStatsMarker) {
      const GameApp* game = dynamic_cast<const GameApp*>(this);
      std::snprintf(statsLine, sizeof statsLine,
                    "%.02f fps %d %d am %.02f, Objects:%d Polys:%d T:%f",
                    static_cast<double>(framesPerSecond), MouseX, MouseY,
                    static_cast<double>(FrameFactor),
                    game != nullptr ? static_cast<int>(game->objectsDrawn) : 0,
                    game != nullptr ? static_cast<int>(game->polygonsDrawn) : 0,
                    static_cast<double>(GameClock));
    }
  }

  device->Present(nullptr, nullptr, nullptr, nullptr);
  return 0;
}

void AppFramework::SetPaused(bool pause) {
  // Calls must pair up: after two pauses and one resume the count is 1, so drawing stays off and
  // the clock stays stopped.
  PauseCount += pause ? 1 : -1;
  readyToDraw = PauseCount == 0 ? 1 : 0;
  if (pause && PauseCount == 1) HandleClockRequest(ClockStop);
  if (PauseCount == 0) HandleClockRequest(ClockStart);
}
