// The framework's sequences that reach the whole game: opening (Open, StartGame), the
// message loop, and the window messages with the close sequence.
#include "app/app_framework.h"

#include "app/clock.h"
#include "app/errors.h"
#include "app/game_app.h"
#include "app/screens.h"
#include "app/util.h"
#include "audio/audio_manager.h"
#include "game/options.h"
#include "game/screens_game.h"
#include "overlay/slots.h"
#include "platform/gfxx/gfxx.h"
#include "platform/jpeg/jpeg.h"
#include "platform/os/os.h"
#include "resources/resources.h"
#include "scene/blend_lights.h"
#include "scene/camera.h"
#include "scene/vertex_frames.h"

// The steps build on each other: graphics system, adapters, window, saved geometry, OnStartup,
// then the device. Each failure after CreateGraphicsSystem releases direct3d and clears the
// pointer before ShowError's result is returned, so the member never points at a released object.
os::Result AppFramework::Open(void* instance) {
  direct3d = CreateGraphicsSystem();
  if (direct3d == nullptr) return ShowError(AppErrorInitDirect3D, ErrorKindFatal);

  os::Result hr = EnumerateAdapters();
  if (os::Failed(hr)) {
    direct3d->Release();
    direct3d = nullptr;
    return ShowError(hr, ErrorKindFatal);
  }

  // A window that is already there is kept, and instanceHandle is then left as it was. A missing
  // icon picture only skips the registration; the window is created either way.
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

  // The client rectangle saved here is the one WM_EXITSIZEMOVE later compares with the new size to
  // decide whether the device needs a reset.
  savedWindowStyle = os::GetWindowStyle(mainWindow);
  savedWindowRect = os::GetWindowRect(mainWindow);
  savedClientRect = os::GetClientRect(mainWindow);
  CentreCursor(mainWindow);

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

  // Only the presence of these marker files counts; nothing here reads their content. The window
  // was created in the windowed style, and a missing window.dat is what asks for the switch.
  if (!FileExists("dat\\window.dat")) SwitchFullscreen();
  DebugMarker = FileExists("dat\\debug.dat") ? 1 : 0;
  DevStatsMarker = FileExists("dat\\dev.dat") ? 1 : 0;

  HandleClockRequest(ClockStart);

  GameApp* game = dynamic_cast<GameApp*>(this);
  if (game != nullptr) {
    if (caps.maxTextureBlendStages > 1) game->hasSecondTextureStage = 1;
    // Without this file both cursor handles stay null, as the GameApp constructor left them.
    if (FileExists("dat\\wincurs.dat")) {
      // The hand is the program's own cursor picture; the system one stands in without it.
      const ResourceImage* hand = LoadCursorImage(ResourceHandCursor);
      game->handCursor = hand != nullptr ? os::CreatePictureCursor(hand->pixels, hand->width,
                                                                   hand->height, hand->hotX,
                                                                   hand->hotY)
                                         : nullptr;
      if (game->handCursor == nullptr) game->handCursor = os::LoadStockCursor(os::CursorHand);
      game->arrowCursor = os::LoadStockCursor(os::CursorArrow);
    }
  }
  DisableLoaderThread();
  SetArrowCursor();
  // Set only now that the device and cursors are ready: RunLoop steps no frame, and the mouse,
  // device and fullscreen cases of HandleMessage do nothing, while it is 0.
  readyToDraw = 1;
  InitOptions();
  return 0;
}

os::Result AppFramework::StartGame() {
  SetBlendMode(device, &caps, BlendOff);
  if (GameApp* game = dynamic_cast<GameApp*>(this)) game->CreateCursorSprites();
  GoToScreen(ScreenLogo);
  return 0;
}

// Messages go first: a frame is stepped only on a turn that fetched none, and only while active
// and readyToDraw are both set. The result is the wParam of the quit message, 0 after the close
// sequence's PostQuit(0).
int AppFramework::RunLoop() {
  StartGame();
  // Makes the release below happen once, after a successful step with frameSeconds above zero. If
  // the loop ends earlier, EndWorkers lifts the hold at exit, and background workers that never
  // began return without doing their work unless they are being joined.
  bool startupOver = false;
  const os::AcceleratorTable* accelerators = LoadAcceleratorTable(ResourceAccelerators);

  // Zeroed so that the loop's first test reads a defined message even when the peek finds none.
  os::Message msg{};
  os::PeekMessage(&msg, false);
  while (msg.message != os::WM_QUIT) {
    PollAudioEvents();
    HandleCameraKeys();
    const bool got = active ? os::PeekMessage(&msg, true) : os::WaitMessage(&msg);
    if (got) {
      if (msg.message == os::WM_QUIT) break;
      // A key press taken as an accelerator arrives as a command instead, so it is neither
      // translated nor dispatched as a key.
      if (!os::TranslateAccelerator(msg.window, accelerators, msg)) {
        os::TranslateMessage(msg);
        os::DispatchMessage(msg);
      }
    } else if (msg.message != os::WM_QUIT && active && readyToDraw) {
      // A failed step ends the game by the same road as closing the window: the WM_CLOSE case
      // frees the device and posts the quit that stops this loop.
      if (os::Failed(StepFrame())) {
        os::SendMessage(mainWindow, os::WM_CLOSE, 0, 0);
      } else if (!startupOver && frameSeconds > 0.0f) {
        // The first frame is shown: what the start-up held back may run, and pictures
        // decoded ahead that nobody took are freed.
        startupOver = true;
        os::ReleaseBackgroundWork();
        gfxx::DropPrefetchedImages();
        jpeg::DropPrefetchedImages();
      }
    }
  }
  return static_cast<int>(msg.wParam);
}

// GameApp::HandleMessage passes its messages on to this one. A case that returns has answered the
// message itself; one that breaks leaves it to DefaultWindowProc as well.
os::LResult AppFramework::HandleMessage(os::Window* window, std::uint32_t message,
                                        os::WParam wParam, os::LParam lParam) {
  switch (message) {
    case os::WM_SIZE:
      active = (wParam == os::SIZE_MINIMIZED || wParam == os::SIZE_MAXHIDE) ? 0 : 1;
      break;

    case os::WM_PAINT:
      // While drawing is suspended no new frame covers the damaged area, so the last one is
      // presented again. With readyToDraw set the loop's own frames do that.
      if (device != nullptr && !readyToDraw && windowed) {
        device->Present(nullptr, nullptr, nullptr, nullptr);
      }
      break;

    case os::WM_CLOSE: {
      // The order matters. ScreenReady goes to 0 first, so OnDraw returns early; mesh pool and
      // vertex frames are let go while the device still exists; mainWindow is cleared before
      // DestroyWindow, so messages sent during the destruction find no main window. Returning 0
      // keeps the default handler from closing it again.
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
      if (!windowed && active && readyToDraw) {
        // In fullscreen OnDraw paints its own cursor sprite, so the window's is removed; returning
        // 1 stops the default handler from putting it back.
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
      // The low 16 bits are the command; accelerators put 1 in the high half, so 0x00010005 still
      // selects command 5.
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
          // Fullscreen swallows these requests, since moving, sizing, opening the menu or blanking
          // the monitor would disturb the display; windowed they take their normal course.
          if (!windowed) return 1;
          break;
        default:
          break;
      }
      break;

    case os::WM_NCHITTEST:
      // Every point counts as client area in fullscreen, so no border or title bar can be grabbed.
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
      if (wParam == os::PBT_APMQUERYSUSPEND || wParam == os::PBT_APMRESUMESUSPEND) return 1;
      break;

    case os::WM_ENTERSIZEMOVE:
      // The clock stands still during a drag, so the time spent on it does not reach the game as
      // one long frame.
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
        // A plain move leaves the client size alone and needs no reset. A drag from 640x480 to
        // 800x600 resets the device with an 800x600 back buffer.
        if (oldWidth != newWidth || oldHeight != newHeight) {
          // Keeps frames from being drawn on a device in the middle of its reset; it returns to 1
          // only when the reset succeeded.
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
  return os::DefaultWindowProc(window, message, wParam, lParam);
}
