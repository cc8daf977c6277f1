// Scriptable stand-ins for the graphics system and device: adapter tables, check
// answers and failure switches set by each test; calls of interest are logged.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/null_device.h"
#include "platform/gfx/gfx.h"

namespace fake {

// Shared log of the calls tests look at, in order.
std::vector<std::string>& CallLog();
void Log(const std::string& entry);

// Starts with one reference, owned by whoever created it. Device::CreateVertexBuffer raises the
// live count, not the constructor, while Release lowers it, so the count balances for buffers made
// through the device.
class VertexBuffer final : public gfx::VertexBuffer {
 public:
  explicit VertexBuffer(std::uint32_t bytes) : data(bytes) {}
  std::uint32_t AddRef() override { return ++refs; }
  std::uint32_t Release() override;
  // Hands out a pointer straight into data, which stays valid because nothing here resizes the
  // vector. The offset is not checked and must lie within the buffer; size and flags are ignored.
  os::Result Lock(std::uint32_t offset, std::uint32_t, void** out, std::uint32_t) override {
    *out = data.data() + offset;
    return gfx::kOk;
  }
  os::Result Unlock() override { return gfx::kOk; }
  // Fills in the size alone; the other fields keep what the caller put there.
  os::Result GetDesc(gfx::VertexBufferDesc* desc) override {
    desc->size = static_cast<std::uint32_t>(data.size());
    return gfx::kOk;
  }
  std::vector<std::uint8_t> data;
  std::uint32_t refs = 1;
  static int live;
};

// Carries a description and a reference count but no pixels, which is why LockRect fails without
// touching its output.
class Surface final : public gfx::Surface {
 public:
  explicit Surface(gfx::SurfaceDesc d) : desc(d) {}
  std::uint32_t AddRef() override { return ++refs; }
  std::uint32_t Release() override {
    std::uint32_t left = --refs;
    if (left == 0) delete this;
    return left;
  }
  os::Result GetDesc(gfx::SurfaceDesc* out) override {
    *out = desc;
    return gfx::kOk;
  }
  os::Result LockRect(gfx::LockedRect*, const os::Rect*, std::uint32_t) override {
    return gfx::kFail;
  }
  os::Result UnlockRect() override { return gfx::kOk; }
  gfx::SurfaceDesc desc;
  std::uint32_t refs = 1;
};

// The null device with the calls the framework tests watch: presentation, reset,
// back buffer, vertex buffers, the frame calls, viewport and render states.
class Device : public NullDevice {
 public:
  explicit Device(const gfx::PresentSettings& settings) : present(settings) { ++live; }
  std::uint32_t AddRef() override { return ++refs; }
  std::uint32_t Release() override;

  // Returns what the test scripted until a successful Reset puts the level back to kOk.
  os::Result TestCooperativeLevel() override { return cooperativeLevel; }
  os::Result GetDeviceCaps(gfx::Caps* out) override {
    *out = caps;
    return gfx::kOk;
  }
  os::Result Reset(gfx::PresentSettings* settings) override;
  os::Result Present(const os::Rect*, const os::Rect*, os::Window*, const void*) override {
    ++presents;
    Log("Present");
    return gfx::kOk;
  }
  // Each call allocates a new surface with one reference, which the caller must release. Its size
  // and format come from the current settings, so after a successful Reset to 840 by 620 the next
  // surface reports 840 by 620.
  os::Result GetBackBuffer(std::uint32_t, gfx::BackBufferType, gfx::Surface** out) override {
    gfx::SurfaceDesc d;
    d.width = present.backBufferWidth;
    d.height = present.backBufferHeight;
    d.format = present.backBufferFormat;
    *out = new Surface(d);
    return gfx::kOk;
  }
  os::Result CreateVertexBuffer(std::uint32_t length, std::uint32_t, std::uint32_t, gfx::Pool,
                                gfx::VertexBuffer** out) override;
  // The entry is logged even when beginSceneResult is a failure, so the log shows attempts, not
  // successes.
  os::Result BeginScene() override {
    Log("BeginScene");
    return beginSceneResult;
  }
  os::Result EndScene() override {
    Log("EndScene");
    return gfx::kOk;
  }
  os::Result Clear(std::uint32_t, const os::Rect*, std::uint32_t flags, std::uint32_t color,
                   float, std::uint32_t) override {
    Log("Clear");
    lastClearFlags = flags;
    lastClearColour = color;
    return gfx::kOk;
  }
  os::Result SetViewport(const gfx::Viewport* v) override {
    viewport = *v;
    return gfx::kOk;
  }
  os::Result GetViewport(gfx::Viewport* v) override {
    *v = viewport;
    return gfx::kOk;
  }
  // The state's number is used directly as an index and must be below kRenderStateLimit. A state
  // that was not set reads back as 0.
  os::Result SetRenderState(gfx::RenderState state, std::uint32_t value) override {
    renderStates[static_cast<std::uint32_t>(state)] = value;
    return gfx::kOk;
  }
  os::Result GetRenderState(gfx::RenderState state, std::uint32_t* value) override {
    *value = renderStates[static_cast<std::uint32_t>(state)];
    return gfx::kOk;
  }

  // Holds the settings from creation or from the last successful Reset.
  gfx::PresentSettings present;
  gfx::Caps caps;
  std::uint32_t refs = 1;
  // Release returns this in place of zero, which lets a test imitate leaked child objects without
  // creating them.
  std::uint32_t extraRefsOnRelease = 0;  // children still alive at the last release
  os::Result cooperativeLevel = gfx::kOk;
  os::Result resetResult = gfx::kOk;
  os::Result beginSceneResult = gfx::kOk;
  os::Result createVertexBufferResult = gfx::kOk;
  std::uint32_t lastStyleAtReset = 0;  // the device window's style when Reset ran
  int presents = 0;
  // Counts calls to Reset, failed ones included.
  int resets = 0;
  std::uint32_t lastClearFlags = 0;
  std::uint32_t lastClearColour = 0;
  gfx::Viewport viewport;
  std::uint32_t renderStates[gfx::kRenderStateLimit] = {};
  static int live;
};

// The mode list starts empty, so a test has to add the modes its adapter should offer.
struct AdapterSetup {
  std::string description = "Fake adapter";
  gfx::DisplayMode desktop{1024, 768, 60, gfx::Format::X8R8G8B8};
  std::vector<gfx::DisplayMode> modes;
};

struct DeviceTypeSetup {
  // When false, CheckDeviceType, CheckDeviceFormat, CheckDepthStencilMatch and GetDeviceCaps
  // refuse the type. CreateDevice does not look at it; its failures are scripted through
  // createFailureHal and createFailureRef.
  bool offered = true;
  gfx::Caps caps;
  // Formats that pass CheckDeviceType; empty = every format.
  std::vector<gfx::Format> displayFormats;
  // Depth formats CheckDeviceFormat accepts and CheckDepthStencilMatch matches.
  std::vector<gfx::Format> depthAccepted{gfx::Format::D24S8, gfx::Format::D16};
  // Kept apart from depthAccepted so that a test can let a format pass the first check and fail
  // the second.
  std::vector<gfx::Format> depthMatched{gfx::Format::D24S8, gfx::Format::D16};
};

// Answers from the tables below by plain indexing: adapter and mode numbers are not checked and
// must be below the reported counts. It starts with no adapters, so AddAdapter has to run before
// it is queried.
class System : public gfx::System {
 public:
  System();
  std::uint32_t AddRef() override { return ++refs; }
  std::uint32_t Release() override;

  std::uint32_t GetAdapterCount() override { return static_cast<std::uint32_t>(adapters.size()); }
  os::Result GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t,
                                  gfx::AdapterInfo* info) override;
  std::uint32_t GetAdapterModeCount(std::uint32_t adapter) override {
    return static_cast<std::uint32_t>(adapters[adapter].modes.size());
  }
  os::Result EnumAdapterModes(std::uint32_t adapter, std::uint32_t mode,
                              gfx::DisplayMode* out) override {
    *out = adapters[adapter].modes[mode];
    return gfx::kOk;
  }
  os::Result GetAdapterDisplayMode(std::uint32_t adapter, gfx::DisplayMode* mode) override {
    *mode = adapters[adapter].desktop;
    return gfx::kOk;
  }
  os::Result CheckDeviceType(std::uint32_t adapter, gfx::DeviceType type, gfx::Format display,
                             gfx::Format, bool) override;
  os::Result CheckDeviceFormat(std::uint32_t adapter, gfx::DeviceType type, gfx::Format,
                               std::uint32_t, gfx::ResourceType, gfx::Format check) override;
  // Accepts type 0 and refuses other values, whatever the adapter, device type or format.
  os::Result CheckDeviceMultiSampleType(std::uint32_t, gfx::DeviceType, gfx::Format, bool,
                                        gfx::MultiSampleType type) override {
    return type == 0 ? gfx::kOk : gfx::kNotAvailable;
  }
  os::Result CheckDepthStencilMatch(std::uint32_t adapter, gfx::DeviceType type, gfx::Format,
                                    gfx::Format, gfx::Format depth) override;
  os::Result GetDeviceCaps(std::uint32_t adapter, gfx::DeviceType type, gfx::Caps* caps) override;
  os::Result CreateDevice(std::uint32_t adapter, gfx::DeviceType type, os::Window* focus,
                          std::uint32_t behaviour, gfx::PresentSettings* settings,
                          gfx::Device** out) override;

  // Any type other than Hal lands in slot 1. The result is a reference, so a test can edit the
  // entry in place; adding another adapter may move the table and invalidate it.
  DeviceTypeSetup& Type(std::uint32_t adapter, gfx::DeviceType type) {
    return types[adapter][type == gfx::DeviceType::Hal ? 0 : 1];
  }
  void AddAdapter(const AdapterSetup& setup);

  std::vector<AdapterSetup> adapters;
  // Runs parallel to adapters: entry i here belongs to adapters[i]. Use AddAdapter to keep the two
  // the same length.
  std::vector<std::array<DeviceTypeSetup, 2>> types;
  // CreateDevice fails with this code for the given type (kOk = succeed).
  os::Result createFailureHal = gfx::kOk;
  os::Result createFailureRef = gfx::kOk;
  // Not owned and not cleared when the device is deleted, so it can be used only while that device
  // still has references.
  Device* lastDevice = nullptr;
  std::uint32_t lastBehaviour = 0;
  gfx::DeviceType lastType = gfx::DeviceType::Hal;
  std::uint32_t refs = 1;
  // Goes up on success only, while the log also holds the failed attempts.
  int devicesCreated = 0;
};

// Caps of a capable hardware device: windowed rendering, hardware transform,
// pure device, vertex shader 1.1, two texture stages.
gfx::Caps CapableCaps(gfx::DeviceType type);

}  // namespace fake
