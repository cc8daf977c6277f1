// The framework object: construction, start-up, the message loop, the frame
// step, pausing, the window messages and the close sequence.
#include "app/app_framework.h"

#include <cstdio>
#include <cstring>

#include "app/clock.h"
#include "app/errors.h"
#include "app/game_app.h"
#include "app/screens.h"
#include "app/util.h"
#include "audio/audio_manager.h"
#include "game/options.h"
#include "game/screens_game.h"
#include "overlay/slots.h"
#include "platform/os/os.h"
#include "resources/resources.h"
#include "scene/blend_lights.h"
#include "scene/camera.h"
#include "scene/vertex_frames.h"

AppFramework* ActiveApp = nullptr;
std::uint8_t DebugMarker = 0;
std::uint8_t DevStatsMarker = 0;
std::int32_t PauseCount = 0;
std::uint32_t FrameCounter = 0;
float FrameRateStart = 0.0f;
gfx::System* (*CreateGraphicsSystem)() = gfx::OpenSystem;

AppFramework::AppFramework() {
  // Set before any window exists, because ForwardWindowMessage uses this pointer without a null
  // check and messages can arrive while the window is being created.
  ActiveApp = this;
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

// The default hooks do nothing and report success, so a derived class overrides just the moments
// it needs.
os::Result AppFramework::OnCheckDevice(const gfx::Caps*, std::uint32_t, gfx::Format) { return 0; }
os::Result AppFramework::OnStartup() { return 0; }
os::Result AppFramework::OnDeviceCreated() { return 0; }
os::Result AppFramework::OnDeviceRestored() { return 0; }
os::Result AppFramework::OnUpdate() { return 0; }
os::Result AppFramework::OnDraw() { return 0; }
os::Result AppFramework::OnDeviceLost() { return 0; }
os::Result AppFramework::OnDeviceDestroyed() { return 0; }
os::Result AppFramework::OnShutdown() { return 0; }

os::LResult ForwardWindowMessage(os::Window* window, std::uint32_t message, os::WParam wParam,
                                 os::LParam lParam) {
  return ActiveApp->HandleMessage(window, message, wParam, lParam);
}

// Start-up runs in a fixed order: graphics system, adapters, window, OnStartup, device, marker
// files, clock, cursors. A failure in the adapter, OnStartup or device step releases the graphics
// system, clears its pointer and ends in a fatal error. Drawing is allowed only near the end,
// through readyToDraw.
os::Result AppFramework::Open(void* instance) {
  direct3d = CreateGraphicsSystem();
  if (direct3d == nullptr) return ShowError(AppErrorInitDirect3D, ErrorKindFatal);

  os::Result hr = EnumerateAdapters();
  if (os::Failed(hr)) {
    direct3d->Release();
    direct3d = nullptr;
    return ShowError(hr, ErrorKindFatal);
  }

  // A window that is already set is kept, and then the icon and instanceHandle are left alone too.
  if (mainWindow == nullptr) {
    if (const ResourceImage* icon = LoadIconImage(ResourceIcon)) {
      os::RegisterIcon(ResourceIcon, icon->pixels, icon->width, icon->height);
    }
    // Created visible and centred on the desktop.
    mainWindow = os::CreateMainWindow(caption, WindowStyleWindowed, static_cast<int>(startWidth),
                                      static_cast<int>(startHeight), ForwardWindowMessage,
                                      ResourceIcon);
    instanceHandle = instance;
  }
  if (focusWindow == nullptr) focusWindow = mainWindow;

  // Taken before the device opens and before a possible switch to full screen. WM_EXITSIZEMOVE
  // later compares the new client size with the rectangle saved here.
  savedWindowStyle = os::GetWindowStyle(mainWindow);
  savedWindowRect = os::GetWindowRect(mainWindow);
  savedClientRect = os::GetClientRect(mainWindow);
  CentreCursor(mainWindow);

  // This hook can use the window but not the device, which is opened just after it.
  hr = OnStartup();
  if (os::Failed(hr)) {
    direct3d->Release();
    direct3d = nullptr;
    return ShowError(hr, ErrorKindFatal);
  }
  hr = OpenDevice();
  if (os::Failed(hr)) {
    direct3d->Release();
    direct3d = nullptr;
    return ShowError(hr, ErrorKindFatal);
  }

  if (!FileExists("dat\\window.dat")) SwitchFullscreen();
  // Only the presence of the marker files counts; their contents are not read here.
  DebugMarker = FileExists("dat\\debug.dat") ? 1 : 0;
  DevStatsMarker = FileExists("dat\\dev.dat") ? 1 : 0;

  // The clock starts after the device is open, so the work above does not count as running time.
  HandleClockRequest(ClockStart);

  GameApp* game = dynamic_cast<GameApp*>(this);
  if (game != nullptr) {
    if (caps.maxTextureBlendStages > 1) game->hasSecondTextureStage = 1;
    if (FileExists("dat\\wincurs.dat")) {
      // The hand is the program's own cursor picture; the system one stands in without it.
      const ResourceImage* hand = LoadCursorImage(ResourceHandCursor);
      game->handCursor = hand != nullptr ? os::CreatePictureCursor(hand->pixels, hand->width,
                                                                   hand->height, hand->hotX,
                                                                   hand->hotY)
                                         : nullptr;
      // The stock hand covers both a missing picture and a failed cursor creation.
      if (game->handCursor == nullptr) game->handCursor = os::LoadStockCursor(os::CursorHand);
      game->arrowCursor = os::LoadStockCursor(os::CursorArrow);
    }
  }
  DisableLoaderThread();
  SetArrowCursor();
  // RunLoop steps frames only when this and active are both set; several window messages test the
  // same pair.
  readyToDraw = 1;
  InitOptions();
  return 0;
}

// Both flags drop first so that nothing draws during the teardown. The lost hook runs before the
// destroyed hook, both while the device still exists, and the device is released before the
// graphics system. OnShutdown runs even when there was no device.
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

os::Result AppFramework::StartGame() {
  SetBlendMode(device, &caps, BlendOff);
  if (GameApp* game = dynamic_cast<GameApp*>(this)) game->CreateCursorSprites();
  GoToScreen(ScreenLogo);
  return 0;
}

int AppFramework::RunLoop() {
  StartGame();
  const os::AcceleratorTable* accelerators = LoadAcceleratorTable(ResourceAccelerators);

  os::Message msg{};
  // Looks at the queue without removing anything, so the first message is still handled inside the
  // loop.
  os::PeekMessage(&msg, false);
  while (msg.message != os::WM_QUIT) {
    PollAudioEvents();
    HandleCameraKeys();
    // While active the queue is only polled, and an empty queue leaves time for a frame. While
    // inactive the wait blocks, so a minimised program does not spin.
    const bool got = active ? os::PeekMessage(&msg, true) : os::WaitMessage(&msg);
    if (got) {
      if (msg.message == os::WM_QUIT) break;
      // A message used up as a shortcut key must not also be translated and dispatched as ordinary
      // input.
      if (!os::TranslateAccelerator(msg.window, accelerators, msg)) {
        os::TranslateMessage(msg);
        os::DispatchMessage(msg);
      }
    } else if (msg.message != os::WM_QUIT && active && readyToDraw) {
      // A failed frame closes the program through WM_CLOSE, whose handler posts the quit message
      // that ends this loop.
      if (os::Failed(StepFrame())) os::SendMessage(mainWindow, os::WM_CLOSE, 0, 0);
    }
  }
  return static_cast<int>(msg.wParam);
}

os::Result AppFramework::StepFrame() {
  os::Result hr = device->TestCooperativeLevel();
  if (os::Failed(hr)) {
    // A lost device cannot be reset yet. Returning success keeps the loop going, and the next step
    // asks again.
    if (hr == gfx::kDeviceLost) return 0;
    if (hr == gfx::kDeviceNotReset) {
      // The desktop's format may have changed while the device was lost, and a windowed back
      // buffer follows it, so it is read again before the reset. The reset takes up this whole
      // step and no frame is drawn.
      if (windowed) {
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
  // No measurable time has passed, so the frame is skipped and OnUpdate never gets a zero time
  // step from here.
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
  // The rate is averaged over the real time since the last measurement, which is more than a
  // second: 63 frames in 1.05 seconds give 60. The statistics text is rebuilt only at these
  // moments.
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

// Pauses nest, so each pause needs its own resume. With two pauses the count goes 1, 2, and the
// first resume leaves it at 1 with drawing still off; only the second brings it to 0 and restarts
// the clock.
void AppFramework::SetPaused(bool pause) {
  PauseCount += pause ? 1 : -1;
  readyToDraw = PauseCount == 0 ? 1 : 0;
  // Only the outermost pause stops the clock; inner ones find it stopped already.
  if (pause && PauseCount == 1) HandleClockRequest(ClockStop);
  if (PauseCount == 0) HandleClockRequest(ClockStart);
}

os::LResult AppFramework::HandleMessage(os::Window* window, std::uint32_t message,
                                        os::WParam wParam, os::LParam lParam) {
  switch (message) {
    case os::WM_SIZE:
      // Clearing this makes RunLoop wait for messages instead of drawing while the window is
      // minimised or hidden.
      active = (wParam == os::SIZE_MINIMIZED || wParam == os::SIZE_MAXHIDE) ? 0 : 1;
      break;

    case os::WM_PAINT:
      // While drawing is paused RunLoop presents nothing, so an uncovered window is refreshed from
      // here.
      if (device != nullptr && !readyToDraw && windowed) {
        device->Present(nullptr, nullptr, nullptr, nullptr);
      }
      break;

    case os::WM_CLOSE: {
      // The mesh pool and vertex frames are freed before CloseDevice releases the device. The
      // window pointers are cleared before DestroyWindow, so messages sent during the destruction
      // no longer find the old window there. PostQuit then ends RunLoop with exit code 0.
      ScreenReady = 0;
      if (GameApp* game = dynamic_cast<GameApp*>(this)) game->ReleaseMeshPool();
      FreeAllVertexFrames();
      CloseDevice();
      os::Window* closing = mainWindow;
      mainWindow = nullptr;
      if (focusWindow == closing) focusWindow = nullptr;
      os::DestroyWindow(closing);
      os::PostQuit(0);
      return 0;
    }

    case os::WM_SETCURSOR:
      // In full screen the system cursor is hidden, and returning 1 keeps the default handling
      // from setting it again.
      if (!windowed && active && readyToDraw) {
        os::SetCursor(nullptr);
        if (deviceCursorInFullscreen && device != nullptr) device->ShowCursor(true);
        return 1;
      }
      break;

    case os::WM_GETMINMAXINFO:
      if (lParam != 0) {
        auto* info = reinterpret_cast<os::MinMaxInfo*>(lParam);
        info->minTrackSize = os::Point{100, 100};
      }
      break;

    case os::WM_COMMAND:
      // The low 16 bits hold the command number; the high bits tell a menu from a shortcut key and
      // are masked off so both reach the same case.
      switch (wParam & 0xFFFF) {
        case AppCommandChooseDevice:
          if (active && readyToDraw) {
            SetPaused(true);
            if (os::Succeeded(ChooseDevice())) SetPaused(false);
          }
          return 0;
        case AppCommandToggleFullscreen:
          if (active && readyToDraw) {
            if (os::Failed(SwitchFullscreen())) ShowError(AppErrorResetDevice, ErrorKindFatal);
          }
          return 0;
        case AppCommandExit:
          ScreenReady = 0;
          // Leaves by the same path as closing the window, so the teardown exists in one place.
          os::SendMessage(window, os::WM_CLOSE, 0, 0);
          return 0;
        default:
          break;
      }
      break;

    case os::WM_SYSCOMMAND:
      switch (wParam) {
        case os::SC_SIZE:
        case os::SC_MOVE:
        case os::SC_MAXIMIZE:
        case os::SC_KEYMENU:
        case os::SC_MONITORPOWER:
          // Returning here keeps the default handling from moving, sizing or maximising a
          // full-screen window, opening its menu or switching the monitor off.
          if (!windowed) return 1;
          break;
        default:
          break;
      }
      break;

    case os::WM_NCHITTEST:
      // The whole full-screen window counts as client area, so no part of it acts as a caption or
      // border.
      if (!windowed) return os::HTCLIENT;
      break;

    case os::WM_MOUSEMOVE:
      if (active && readyToDraw && device != nullptr) {
        if (GameApp* game = dynamic_cast<GameApp*>(this)) game->TrackMouse();
      }
      break;

    case os::WM_ENTERMENULOOP: SetPaused(true); break;
    case os::WM_EXITMENULOOP: SetPaused(false); break;

    case os::WM_POWERBROADCAST:
      // Answering 1 to the suspend query agrees to the suspend.
      if (wParam == os::PBT_APMQUERYSUSPEND || wParam == os::PBT_APMRESUMESUSPEND) return 1;
      break;

    case os::WM_ENTERSIZEMOVE:
      // Time spent dragging the window is kept off the clock, so it does not arrive as one long
      // frame step afterwards.
      HandleClockRequest(ClockStop);
      break;

    case os::WM_EXITSIZEMOVE:
      HandleClockRequest(ClockStart);
      if (active && windowed) {
        const os::Rect old = savedClientRect;
        savedWindowRect = os::GetWindowRect(mainWindow);
        savedClientRect = os::GetClientRect(mainWindow);
        const std::int32_t oldWidth = old.right - old.left, oldHeight = old.bottom - old.top;
        const std::int32_t newWidth = savedClientRect.right - savedClientRect.left;
        const std::int32_t newHeight = savedClientRect.bottom - savedClientRect.top;
        // A plain move keeps the size and needs no reset: a window dragged 50 pixels aside is
        // still 800 x 600.
        if (oldWidth != newWidth || oldHeight != newHeight) {
          // Drawing stays off while the back buffer is resized, and remains off if the reset
          // fails.
          readyToDraw = 0;
          presentation.backBufferWidth = static_cast<std::uint32_t>(newWidth);
          presentation.backBufferHeight = static_cast<std::uint32_t>(newHeight);
          if (os::Failed(ResetDevice())) {
            ShowError(AppErrorResetDevice, ErrorKindFatal);
            return 0;
          }
          readyToDraw = 1;
        }
      }
      break;

    default:
      break;
  }
  // Cases that leave the switch with break still get the default handling; those that return have
  // replaced it.
  return os::DefaultWindowProc(window, message, wParam, lParam);
}
