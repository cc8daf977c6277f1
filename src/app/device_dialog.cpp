// The "Select Device" dialog: adapter, device, window or full screen and the
// full-screen mode, from the enumeration tables.
#include <cstdio>

#include "app/app_framework.h"
#include "app/device_dialog.h"
#include "app/errors.h"
#include "platform/os/os.h"
#include "resources/resources.h"

namespace {

// The indices are nested: device counts within the adapter's device table and mode within that
// device's mode table. When an outer index changes, the inner ones must be loaded again before
// they are used.
struct DeviceChoice {
  std::uint32_t adapter = 0;
  std::uint32_t device = 0;
  std::uint32_t mode = 0;
  std::int32_t windowed = 0;
  gfx::MultiSampleType multisample = 0;

  bool operator==(const DeviceChoice&) const = default;
};

// Set from the WM_INITDIALOG parameter; the code below reads it without a null test. Opening keeps
// the settings the dialog began with, and Chosen is the working copy that the controls change. The
// application's tables are written only on OK.
AppFramework* DialogApp = nullptr;
DeviceChoice Opening;
DeviceChoice Chosen;

// Gives the depth shown in the mode list. R8G8B8 counts as 32 like the formats with a fourth byte,
// and any format not named here counts as 16.
std::uint32_t BitDepth(gfx::Format format) {
  switch (format) {
    case gfx::Format::R8G8B8:
    case gfx::Format::A8R8G8B8:
    case gfx::Format::X8R8G8B8:
      return 32;
    default:
      return 16;
  }
}

// Returns the number stored with the entry, not its position in the list. With "none" and "4
// samples" listed, the second entry has position 1 but gives 4. No selection gives 0.
std::uint32_t SelectedItem(os::Window* dialog, std::int32_t id) {
  const std::int32_t index = os::ComboGetSelection(dialog, id);
  return index < 0 ? 0u : static_cast<std::uint32_t>(os::ComboGetItemData(dialog, id, index));
}

void AddItem(os::Window* dialog, std::int32_t id, const char* text, std::uintptr_t data,
             bool select) {
  const std::int32_t index = os::ComboAddString(dialog, id, text);
  os::ComboSetItemData(dialog, id, index, data);
  if (select) os::ComboSetSelection(dialog, id, index);
}

void FillMultisampleList(os::Window* dialog) {
  const AdapterRecord& adapter = DialogApp->adapters[Chosen.adapter];
  const DeviceRecord& device = adapter.devices[Chosen.device];
  // A window is tested with the desktop's format, full screen with that of the chosen mode, so a
  // change of either can alter the list.
  const gfx::Format format =
      Chosen.windowed ? adapter.desktopMode.format : device.modes[Chosen.mode].format;
  os::ComboReset(dialog, DialogMultisampleList);
  std::int32_t entries = 0;
  bool chosenListed = false;
  for (std::uint32_t type = 0; type <= 16; ++type) {
    // The type is printed as a sample count, so the list offers 0 as "none" and counts from 2 to
    // 16.
    if (type == 1) continue;
    if (os::Failed(DialogApp->direct3d->CheckDeviceMultiSampleType(
            Chosen.adapter, device.deviceType, format, Chosen.windowed != 0, type))) {
      continue;
    }
    char text[32];
    if (type == 0) {
      std::snprintf(text, sizeof text, "none");
    } else {
      std::snprintf(text, sizeof text, "%u samples", type);
    }
    AddItem(dialog, DialogMultisampleList, text, type, type == Chosen.multisample);
    chosenListed = chosenListed || type == Chosen.multisample;
    ++entries;
  }
  // An earlier choice may not be supported any more. If Chosen holds 4 and only "none" and "2
  // samples" are listed, the first entry is selected and the next line stores its 0 in Chosen.
  if (!chosenListed && entries > 0) os::ComboSetSelection(dialog, DialogMultisampleList, 0);
  Chosen.multisample = entries > 0 ? SelectedItem(dialog, DialogMultisampleList) : 0;
  os::EnableControl(dialog, DialogMultisampleList, entries > 1);
}

// Rebuilds every list and button from Chosen, so a handler only has to change Chosen and call
// this. The indices in Chosen are used without a range check and must fit the tables.
std::intptr_t RefillDeviceDialog(os::Window* dialog) {
  os::ComboReset(dialog, DialogAdapterList);
  os::ComboReset(dialog, DialogDeviceList);
  os::ComboReset(dialog, DialogModeList);

  for (std::uint32_t a = 0; a < DialogApp->adapterCount; ++a) {
    AddItem(dialog, DialogAdapterList, DialogApp->adapters[a].identifier.description, a,
            a == Chosen.adapter);
  }
  const AdapterRecord& adapter = DialogApp->adapters[Chosen.adapter];
  for (std::uint32_t d = 0; d < adapter.deviceCount; ++d) {
    AddItem(dialog, DialogDeviceList, adapter.devices[d].label, d, d == Chosen.device);
  }
  const DeviceRecord& device = adapter.devices[Chosen.device];
  for (std::uint32_t m = 0; m < device.modeCount; ++m) {
    const ModeRecord& mode = device.modes[m];
    char text[64];
    std::snprintf(text, sizeof text, "%ld x %ld x %ld", static_cast<long>(mode.width),
                  static_cast<long>(mode.height), static_cast<long>(BitDepth(mode.format)));
    AddItem(dialog, DialogModeList, text, m, m == Chosen.mode);
  }
  FillMultisampleList(dialog);

  os::EnableControl(dialog, DialogWindowRadio, device.canWindow != 0);
  os::SetCheck(dialog, DialogWindowRadio, Chosen.windowed != 0);
  os::SetCheck(dialog, DialogFullscreenRadio, Chosen.windowed == 0);
  // The mode list applies to full screen only; a window takes the desktop's format.
  os::EnableControl(dialog, DialogModeList, Chosen.windowed == 0);
  return 1;
}

}  // namespace

// Returns 1 for a handled message and 0 for the rest. The dialog ends with 1 when a changed choice
// was stored and with 2 when nothing is to be done; ChooseDevice acts on 1 alone.
std::intptr_t HandleDeviceDialogMessage(os::Window* dialog, std::uint32_t message,
                                        os::WParam wParam, os::LParam lParam) {
  if (message == os::WM_INITDIALOG) {
    DialogApp = reinterpret_cast<AppFramework*>(lParam);
    const AdapterRecord& adapter = DialogApp->adapters[DialogApp->currentAdapter];
    const DeviceRecord& device = adapter.devices[adapter.currentDevice];
    Opening = {DialogApp->currentAdapter, adapter.currentDevice, device.currentMode,
               device.windowed, device.multisampleType};
    Chosen = Opening;
    return RefillDeviceDialog(dialog);
  }
  if (message != os::WM_COMMAND) return 0;

  // Read on every command, before the control is known, so the two radio buttons need no case of
  // their own: the refill at the end shows their effect.
  Chosen.windowed = os::GetCheck(dialog, DialogWindowRadio) ? 1 : 0;
  // The low word is the control and the high word its notification: 0x00090005 gives control 5 and
  // notification 9.
  const std::int32_t control = static_cast<std::int32_t>(wParam & 0xFFFF);
  const std::uint32_t notification = static_cast<std::uint32_t>((wParam >> 16) & 0xFFFF);

  if (control == os::IDOK) {
    // An unchanged choice ends like Cancel, which spares the device a rebuild.
    if (Chosen == Opening) {
      os::EndDialog(dialog, 2);
      return 1;
    }
    DialogApp->currentAdapter = Chosen.adapter;
    AdapterRecord& adapter = DialogApp->adapters[Chosen.adapter];
    adapter.currentDevice = Chosen.device;
    DeviceRecord& device = adapter.devices[Chosen.device];
    device.currentMode = Chosen.mode;
    device.windowed = Chosen.windowed;
    device.multisampleType = Chosen.multisample;
    os::EndDialog(dialog, 1);
    return 1;
  }
  if (control == os::IDCANCEL) {
    os::EndDialog(dialog, 2);
    return 1;
  }
  if (notification == os::CBN_SELENDOK) {
    if (control == DialogAdapterList) {
      Chosen.adapter = SelectedItem(dialog, DialogAdapterList);
      const AdapterRecord& adapter = DialogApp->adapters[Chosen.adapter];
      // The old device and mode indices belong to the previous adapter and could lie outside the
      // new one's tables, so the settings remembered there replace them. The sample count is kept,
      // and the refill tests it against the new device.
      Chosen.device = adapter.currentDevice;
      Chosen.mode = adapter.devices[Chosen.device].currentMode;
      Chosen.windowed = adapter.devices[Chosen.device].windowed;
    } else if (control == DialogDeviceList) {
      Chosen.device = SelectedItem(dialog, DialogDeviceList);
      const DeviceRecord& device = DialogApp->adapters[Chosen.adapter].devices[Chosen.device];
      Chosen.mode = device.currentMode;
      Chosen.windowed = device.windowed;
    } else if (control == DialogModeList) {
      Chosen.mode = SelectedItem(dialog, DialogModeList);
    } else if (control == DialogMultisampleList) {
      Chosen.multisample = SelectedItem(dialog, DialogMultisampleList);
    }
  }
  return RefillDeviceDialog(dialog);
}

// Runs the dialog from windowed mode and, if a changed choice was stored, tears the device down
// and opens it again. Returns 0 on success and also when the dialog ends without a change.
os::Result AppFramework::ChooseDevice() {
  if (!windowed) {
    if (os::Failed(SwitchFullscreen())) {
      ShowError(AppErrorResetDevice, ErrorKindFatal);
      return os::kFail;
    }
    // The switch ends ready to draw, but the dialog runs paused: without this the window
    // it switched to is never repainted behind the dialog and keeps the full-screen frame.
    readyToDraw = PauseCount == 0 ? 1 : 0;
  }
  const std::intptr_t result =
      os::RunModalDialog(mainWindow, *LoadDialogTemplate(ResourceSelectDeviceDialog),
                         HandleDeviceDialogMessage, reinterpret_cast<os::LParam>(this));
  if (result != 1) return 0;

  windowed = CurrentDeviceRecord().windowed;
  // The hooks run before Release so that the game can drop what it holds on the device; a
  // reference still held would leave the count above zero.
  OnDeviceLost();
  OnDeviceDestroyed();
  // Release returns the number of references left. The pointer is cleared whatever the count, and
  // a count above zero ends in the fatal error instead of a new device.
  const std::uint32_t left = device->Release();
  device = nullptr;
  if (left > 0) return ShowError(AppErrorReferenceCount, ErrorKindFatal);

  const os::Result hr = OpenDevice();
  if (os::Failed(hr)) return ShowError(hr, ErrorKindFatal);
  OnDeviceRecreated();
  return 0;
}
