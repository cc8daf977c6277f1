// Adapters, devices and 800 x 600 modes, the vertex processing and depth format of
// each mode, and the start device.
#include <cstdlib>

#include "app/app_framework.h"
#include "app/errors.h"
#include "app/game_app.h"

namespace {

using gfx::Format;

constexpr std::uint32_t GameModeWidth = 800;
constexpr std::uint32_t GameModeHeight = 600;

std::int32_t FormatNumber(Format f) { return static_cast<std::int32_t>(f); }

}  // namespace

// Order for qsort: higher format numbers first, then smaller widths and heights, so a format
// numbered 23 comes before one numbered 22. As each device starts at mode 0, this order also
// decides its default mode.
int CompareModeRecords(const void* a, const void* b) {
  const ModeRecord* x = static_cast<const ModeRecord*>(a);
  const ModeRecord* y = static_cast<const ModeRecord*>(b);
  if (FormatNumber(x->format) > FormatNumber(y->format)) return -1;
  if (FormatNumber(x->format) < FormatNumber(y->format)) return 1;
  if (x->width < y->width) return -1;
  if (x->width > y->width) return 1;
  if (x->height < y->height) return -1;
  if (x->height > y->height) return 1;
  return 0;
}

// Finds a depth format that meets the wanted depth and stencil bits and works with the given
// display format. Returns 1 with the format in out, or 0 with out untouched. It can also change
// the game's fields and stencilBitsWanted, so it is more than a query.
std::int32_t AppFramework::PickDepthStencilFormat(std::uint32_t adapter, gfx::DeviceType type,
                                                  Format adapterFormat, Format* out) {
  // Two separate questions: whether the device supports the format as a depth surface at all, and
  // below, whether it can be paired with a render target of the display format. A candidate must
  // pass both.
  auto accepts = [&](Format f) {
    return os::Succeeded(direct3d->CheckDeviceFormat(adapter, type, adapterFormat,
                                                     gfx::UsageDepthStencil,
                                                     gfx::ResourceType::Surface, f));
  };
  auto matches = [&](Format f) {
    return os::Succeeded(
        direct3d->CheckDepthStencilMatch(adapter, type, adapterFormat, adapterFormat, f));
  };
  // Null if the application is of another class; such an application still gets its format,
  // without the game's fields being set.
  GameApp* game = dynamic_cast<GameApp*>(this);

  if (depthBitsWanted <= 16) {
    // D16 is tried only if D24S8 is not accepted at all. If D24S8 is accepted but does not match,
    // the search goes on with the table below.
    if (accepts(Format::D24S8)) {
      if (matches(Format::D24S8)) {
        *out = Format::D24S8;
        if (game != nullptr) {
          game->depthFormat = Format::D24S8;
          if (stencilBitsWanted > 0) game->hasStencil = 1;
        }
        return 1;
      }
    } else if (accepts(Format::D16) && matches(Format::D16)) {
      *out = Format::D16;
      if (game != nullptr) game->depthFormat = Format::D16;
      if (stencilBitsWanted > 0) {
        if (game != nullptr) game->hasStencil = 0;
        // Lowers the member itself, so formats, devices and adapters examined later are checked
        // without a stencil demand.
        stencilBitsWanted = 0;
      }
      return 1;
    }
  }

  struct Candidate {
    Format format;
    std::uint32_t maxDepth;
    std::uint32_t maxStencil;
  };
  // Table order is the order of preference, as the first candidate that passes wins.
  static constexpr Candidate candidates[] = {
      {Format::D15S1, 15, 1}, {Format::D24X8, 24, 0}, {Format::D24S8, 24, 8},
      {Format::D24X4S4, 24, 4}, {Format::D32, 32, 0},
  };
  for (const Candidate& c : candidates) {
    // For 24 depth and 8 stencil bits, D15S1 fails on depth and D24X8 on stencil, which leaves
    // D24S8 as the first to be checked with the device.
    if (depthBitsWanted <= c.maxDepth && stencilBitsWanted <= c.maxStencil && accepts(c.format) &&
        matches(c.format)) {
      *out = c.format;
      return 1;
    }
  }
  return 0;
}

// Fills the adapter table and selects the start device. Each adapter goes through the same steps:
// collect its modes and formats, test each format per device type, then give the device the modes
// whose format passed. Returns 0, or an error code if nothing usable was found or no device can
// start in a window.
os::Result AppFramework::EnumerateAdapters() {
  bool hardwareExists = false;
  bool hardwareHasMode = false;
  bool hardwareCanWindow = false;
  bool hardwareCanWindowDesktop = false;

  const std::uint32_t adapterTotal = direct3d->GetAdapterCount();
  for (std::uint32_t adapter = 0; adapter < adapterTotal && adapterCount < MaxAdapters;
       ++adapter) {
    AdapterRecord& record = adapters[adapterCount];
    // The slot may hold leftovers of an adapter that was rejected, because adapterCount advances
    // only for a usable one.
    record = AdapterRecord{};
    direct3d->GetAdapterIdentifier(adapter, 0, &record.identifier);
    direct3d->GetAdapterDisplayMode(adapter, &record.desktopMode);
    record.deviceCount = 0;
    record.currentDevice = 0;

    ModeRecord modes[MaxEnumeratedModes];
    std::uint32_t modeCount = 0;
    Format formats[MaxEnumeratedFormats];
    std::uint32_t formatCount = 0;
    // The desktop format must stay at index 0: the window tests below rely on that position.
    formats[formatCount++] = record.desktopMode.format;

    const std::uint32_t modeTotal = direct3d->GetAdapterModeCount(adapter);
    for (std::uint32_t m = 0; m < modeTotal; ++m) {
      gfx::DisplayMode mode;
      if (os::Failed(direct3d->EnumAdapterModes(adapter, m, &mode))) continue;
      if (mode.width != GameModeWidth || mode.height != GameModeHeight) continue;
      bool listed = false;
      // Displays usually report a mode once per refresh rate. The rate is not kept in the record,
      // so the repeats would be identical entries.
      for (std::uint32_t i = 0; i < modeCount; ++i) {
        if (modes[i].width == mode.width && modes[i].height == mode.height &&
            modes[i].format == mode.format) {
          listed = true;
          break;
        }
      }
      if (listed || modeCount >= MaxEnumeratedModes) continue;
      modes[modeCount++] = ModeRecord{mode.width, mode.height, mode.format, 0, Format::Unknown};
      bool known = false;
      for (std::uint32_t i = 0; i < formatCount; ++i) known = known || formats[i] == mode.format;
      if (!known && formatCount < MaxEnumeratedFormats) formats[formatCount++] = mode.format;
    }
    std::qsort(modes, modeCount, sizeof(ModeRecord), CompareModeRecords);

    // Hardware comes first, so on the same adapter the search for a start device meets it before
    // the reference device.
    for (gfx::DeviceType type : {gfx::DeviceType::Hal, gfx::DeviceType::Ref}) {
      if (record.deviceCount >= MaxDevicesPerAdapter) break;
      DeviceRecord& device = record.devices[record.deviceCount];
      device.deviceType = type;
      device.caps = gfx::Caps{};
      direct3d->GetDeviceCaps(adapter, type, &device.caps);
      device.label = type == gfx::DeviceType::Hal ? "HAL" : "REF";
      device.modeCount = 0;
      device.currentMode = 0;
      device.canWindow = 0;
      device.windowed = 0;
      device.multisampleType = gfx::kMultiSampleNone;
      const bool hardware = type == gfx::DeviceType::Hal;
      const bool rendersWindowed = (device.caps.caps2 & gfx::Caps2CanRenderWindowed) != 0;

      // These three arrays run parallel to formats: each format is tested once and the result is
      // copied to its modes afterwards.
      bool usable[MaxEnumeratedFormats] = {};
      std::uint32_t behaviour[MaxEnumeratedFormats] = {};
      Format depth[MaxEnumeratedFormats] = {};
      for (std::uint32_t f = 0; f < formatCount; ++f) {
        const Format format = formats[f];
        if (os::Failed(direct3d->CheckDeviceType(adapter, type, format, format, false))) continue;
        if (hardware) {
          // The four hardware flags cover all adapters and serve only to choose the warning at the
          // end.
          hardwareExists = true;
          if (rendersWindowed) {
            hardwareCanWindow = true;
            if (f == 0) hardwareCanWindowDesktop = true;
          }
        }

        std::uint32_t accepted = 0;
        // Keeps the first flags OnCheckDevice agrees to and ignores later calls, so the calls
        // below stand in order of preference: pure hardware, hardware, mixed, software.
        auto tryBehaviour = [&](std::uint32_t flags) {
          if (accepted == 0 && os::Succeeded(OnCheckDevice(&device.caps, flags, format))) {
            accepted = flags;
          }
        };
        if (device.caps.devCaps & gfx::DevCapsHwTransformAndLight) {
          if (device.caps.devCaps & gfx::DevCapsPureDevice) {
            tryBehaviour(gfx::CreatePureDevice | gfx::CreateHardwareVertexProcessing);
          }
          tryBehaviour(gfx::CreateHardwareVertexProcessing);
          tryBehaviour(gfx::CreateMixedVertexProcessing);
        }
        tryBehaviour(gfx::CreateSoftwareVertexProcessing);
        if (accepted == 0) continue;

        Format depthFormat = Format::Unknown;
        // Without a wanted depth buffer the picker is not called and the depth format stays
        // Unknown. With one, a format lacking a depth match is dropped.
        if (wantDepthBuffer && !PickDepthStencilFormat(adapter, type, format, &depthFormat)) {
          continue;
        }
        usable[f] = true;
        behaviour[f] = accepted;
        depth[f] = depthFormat;
      }

      for (std::uint32_t m = 0; m < modeCount && device.modeCount < MaxModesPerDevice; ++m) {
        for (std::uint32_t f = 0; f < formatCount; ++f) {
          if (formats[f] != modes[m].format || !usable[f]) continue;
          ModeRecord& added = device.modes[device.modeCount++];
          added = modes[m];
          added.behaviourFlags = behaviour[f];
          added.depthStencilFormat = depth[f];
          if (hardware) hardwareHasMode = true;
          break;
        }
      }

      // Rendering into a window uses the desktop format, hence index 0. A device that can do it
      // also starts in a window.
      if (usable[0] && rendersWindowed) {
        device.canWindow = 1;
        device.windowed = 1;
      }
      // A device without modes is not counted, and the next type then reuses its slot; that is why
      // the fields are all set again above.
      if (device.modeCount > 0) ++record.deviceCount;
    }
    if (record.deviceCount > 0) ++adapterCount;
  }

  if (adapterCount == 0) return AppErrorNoCompatibleDevice;

  // Takes the first device that can run in a window. Adapter order comes before device type, so a
  // reference device on the first adapter wins over hardware on the second.
  for (std::uint32_t a = 0; a < adapterCount; ++a) {
    for (std::uint32_t d = 0; d < adapters[a].deviceCount; ++d) {
      DeviceRecord& device = adapters[a].devices[d];
      if (!device.windowed) continue;
      currentAdapter = a;
      adapters[a].currentDevice = d;
      windowed = 1;
      if (device.deviceType == gfx::DeviceType::Ref) {
        // The earliest stage at which hardware dropped out names the reason. If hardware can
        // render into a window, but not in the desktop's format, the desktop settings are blamed.
        os::Result warning = !hardwareExists             ? AppErrorNoHardwareAccel
                             : !hardwareHasMode          ? AppErrorHardwareFeatures
                             : !hardwareCanWindow        ? AppErrorHardwareNoWindow
                             : !hardwareCanWindowDesktop ? AppErrorHardwareDesktopSettings
                                                         : AppErrorHardwareFeaturesDesktop;
        ShowError(warning, ErrorKindReferenceDevice);
      }
      return 0;
    }
  }
  return AppErrorDesktopWindow;
}
