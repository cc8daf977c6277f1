// Creating, resetting and recreating the device, and switching between a window
// and full screen.
#include "app/app_framework.h"
#include "app/errors.h"
#include "platform/os/os.h"

namespace {

// Turns the current adapter, device and mode records into present settings, and creates, resets or
// replaces the graphics device with them. OpenDevice fills the settings from scratch,
// SwitchFullscreen changes part of them, and ResetDevice applies them as they stand.
// FallBackToWindow discards the device and goes through OpenDevice again. OnDeviceLost comes
// before a reset or release, and OnDeviceRestored follows a successful reset or creation.
void ReadBackBufferDesc(gfx::Device* device, gfx::SurfaceDesc* desc) {
  gfx::Surface* surface = nullptr;
  // If the buffer cannot be fetched, desc keeps its former contents. The reference obtained here
  // is given back as soon as the description is read.
  if (os::Succeeded(device->GetBackBuffer(0, gfx::BackBufferType::Mono, &surface)) &&
      surface != nullptr) {
    surface->GetDesc(desc);
    surface->Release();
  }
}

}  // namespace

os::Result AppFramework::ApplyWindowStyle() {
  os::SetWindowStyle(mainWindow, windowed ? savedWindowStyle : WindowStyleFullscreen);
  return 0;
}

os::Result AppFramework::OpenDevice() {
  ApplyWindowStyle();

  AdapterRecord& adapter = CurrentAdapterRecord();
  DeviceRecord& dev = CurrentDeviceRecord();
  ModeRecord& mode = CurrentModeRecord();

  presentation = gfx::PresentSettings{};
  // This branch follows the device record, while ApplyWindowStyle follows the framework's own
  // windowed field, so callers must keep the two equal. In a window the buffer matches the saved
  // client area: left 0 and right 800 give a width of 800.
  if (dev.windowed) {
    presentation.backBufferWidth =
        static_cast<std::uint32_t>(savedClientRect.right - savedClientRect.left);
    presentation.backBufferHeight =
        static_cast<std::uint32_t>(savedClientRect.bottom - savedClientRect.top);
    presentation.backBufferFormat = adapter.desktopMode.format;
    presentation.backBufferCount = 2;
    presentation.swapEffect = gfx::SwapEffect::Discard;
    presentation.presentationInterval = gfx::PresentIntervalDefault;
  } else {
    presentation.backBufferWidth = mode.width;
    presentation.backBufferHeight = mode.height;
    presentation.backBufferFormat = mode.format;
    presentation.backBufferCount = 1;
    presentation.swapEffect = gfx::SwapEffect::Flip;
    presentation.presentationInterval = gfx::PresentIntervalOne;
  }
  presentation.multiSampleType = dev.multisampleType;
  presentation.deviceWindow = mainWindow;
  presentation.windowed = dev.windowed != 0;
  presentation.enableAutoDepthStencil = wantDepthBuffer != 0;
  presentation.autoDepthStencilFormat = mode.depthStencilFormat;
  presentation.flags = 0;
  presentation.fullScreenRefreshRate = 0;

  os::Result hr = direct3d->CreateDevice(currentAdapter, dev.deviceType, focusWindow,
                                         mode.behaviourFlags | gfx::CreateMultithreaded,
                                         &presentation, &device);
  if (os::Succeeded(hr)) {
    if (dev.windowed) os::PlaceWindow(mainWindow, savedWindowRect, true);
    device->GetDeviceCaps(&caps);
    ReadBackBufferDesc(device, &backBuffer);
    if (!dev.windowed && deviceCursorInFullscreen) {
      SetDeviceCursorFromIcon(device, nullptr);  // the window class has no cursor
      device->ShowCursor(true);
    }
    // Restoring follows creation here too, so resources that OnDeviceRestored makes need no second
    // path for the first start.
    hr = OnDeviceCreated();
    if (os::Succeeded(hr)) hr = OnDeviceRestored();
    if (os::Succeeded(hr)) {
      active = 1;
      return 0;
    }
    // A failed hook is undone in full, leaving device null before the reference device is tried or
    // the error returned.
    OnDeviceLost();
    OnDeviceDestroyed();
    device->Release();
    device = nullptr;
  } else {
    device = nullptr;
  }

  // Only a hardware device leads to another attempt. The nested OpenDevice call works on a
  // reference device, so its failure returns here and the recursion ends after one level.
  if (dev.deviceType != gfx::DeviceType::Hal) return hr;

  ShowError(hr, ErrorKindReferenceDevice);
  currentAdapter = 0;
  AdapterRecord& first = adapters[0];
  for (std::uint32_t d = 0; d < first.deviceCount; ++d) {
    if (first.devices[d].deviceType == gfx::DeviceType::Ref) {
      first.currentDevice = d;
      // Copied from the record so that the window style and present settings of the second attempt
      // agree.
      windowed = first.devices[d].windowed;
      break;
    }
  }
  // The search may have found nothing, so the selected device is checked again before retrying.
  if (first.devices[first.currentDevice].deviceType == gfx::DeviceType::Ref) return OpenDevice();
  return hr;
}

// Needs an existing device and a presentation already filled in. If OnDeviceLost or the reset
// fails, OnDeviceRestored is not called.
os::Result AppFramework::ResetDevice() {
  os::Result hr = OnDeviceLost();
  if (os::Failed(hr)) return hr;
  hr = device->Reset(&presentation);
  if (os::Failed(hr)) return hr;
  ReadBackBufferDesc(device, &backBuffer);
  if (!windowed && deviceCursorInFullscreen) {
    SetDeviceCursorFromIcon(device, nullptr);
    device->ShowCursor(true);
  }
  hr = OnDeviceRestored();
  return os::Failed(hr) ? hr : 0;
}

os::Result AppFramework::SwitchFullscreen() {
  DeviceRecord& dev = CurrentDeviceRecord();
  // This device cannot leave full screen for a window, so the fall-back looks for one that can.
  if (!windowed && !dev.canWindow) return FallBackToWindow();

  // Drawing stays off until the switch has succeeded; the failure return below leaves it off.
  readyToDraw = 0;
  windowed = !windowed;
  dev.windowed = windowed;
  ApplyWindowStyle();

  const ModeRecord& mode = CurrentModeRecord();
  presentation.windowed = dev.windowed != 0;
  presentation.multiSampleType = dev.multisampleType;
  presentation.autoDepthStencilFormat = mode.depthStencilFormat;
  presentation.deviceWindow = mainWindow;
  // Only size and format are chosen again; buffer count, swap effect and interval stay as
  // OpenDevice set them.
  if (windowed) {
    presentation.backBufferWidth =
        static_cast<std::uint32_t>(savedClientRect.right - savedClientRect.left);
    presentation.backBufferHeight =
        static_cast<std::uint32_t>(savedClientRect.bottom - savedClientRect.top);
    presentation.backBufferFormat = CurrentAdapterRecord().desktopMode.format;
  } else {
    presentation.backBufferWidth = mode.width;
    presentation.backBufferHeight = mode.height;
    presentation.backBufferFormat = mode.format;
  }

  if (os::Failed(ResetDevice())) {
    if (windowed) return FallBackToWindow();
    return os::kFail;
  }
  // Placed after the reset, once full-screen mode has ended, so that the mode change does not
  // disturb the restored size.
  if (windowed) os::PlaceWindow(mainWindow, savedWindowRect, true);
  readyToDraw = 1;
  return 0;
}

os::Result AppFramework::FallBackToWindow() {
  // The current device is kept if it can run in a window; otherwise the first one that can, in
  // adapter order, becomes current.
  if (!CurrentDeviceRecord().canWindow) {
    bool found = false;
    for (std::uint32_t a = 0; a < adapterCount && !found; ++a) {
      for (std::uint32_t d = 0; d < adapters[a].deviceCount; ++d) {
        if (adapters[a].devices[d].canWindow) {
          currentAdapter = a;
          adapters[a].currentDevice = d;
          found = true;
          break;
        }
      }
    }
    if (!found) return os::kFail;
  }

  // Both flags are set before OpenDevice, which reads the record for its settings and the field
  // for the window style.
  CurrentDeviceRecord().windowed = 1;
  windowed = 1;
  readyToDraw = 0;
  OnDeviceLost();
  OnDeviceDestroyed();
  // The pointer is dropped either way: the object may be gone even when children
  // still hold references.
  std::uint32_t left = device->Release();
  device = nullptr;
  // A count above zero means something still holds the old device, so no new one is created.
  if (left > 0) return ShowError(AppErrorReferenceCount, ErrorKindFatal);

  os::Result hr = OpenDevice();
  if (os::Failed(hr)) return ShowError(hr, ErrorKindFatal);
  // Runs after OpenDevice has already called the created and restored hooks, and before drawing is
  // allowed again.
  OnDeviceRecreated();
  readyToDraw = 1;
  return 0;
}

os::Result SetDeviceCursorFromIcon(gfx::Device*, os::Cursor*) {
  // The window class has no cursor, so there is never an icon to read the picture from.
  return os::kFail;
}
