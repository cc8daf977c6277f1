/*
 * Gives the fake graphics system, device and vertex buffer their reference counting, scripted
 * results and shared call log. A test fills the System's adapter and type tables, the System
 * answers checks and caps queries from them, and CreateDevice builds a Device that takes a copy of
 * the matching caps. Result fields set beforehand decide whether CreateDevice, Reset and
 * CreateVertexBuffer fail. Release deletes the object once its count reaches zero, so a raw
 * pointer a test still holds must not be used after that.
 */
#include "fake_gfx.h"

#include <algorithm>
#include <cstdio>

#include "platform/os/os.h"

namespace fake {

int VertexBuffer::live = 0;
// Not cleared between tests, so a test that expects zero also depends on earlier tests having
// released their devices.
int Device::live = 0;

std::vector<std::string>& CallLog() {
  static std::vector<std::string> log;
  return log;
}

void Log(const std::string& entry) { CallLog().push_back(entry); }

std::uint32_t VertexBuffer::Release() {
  std::uint32_t left = --refs;
  if (left == 0) {
    --live;
    delete this;
  }
  return left;
}

// The last release returns extraRefsOnRelease instead of zero: with 2 set there, the caller reads
// 2 although the device is gone. The value is copied first because the member dies with the
// object.
std::uint32_t Device::Release() {
  std::uint32_t left = --refs;
  if (left == 0) {
    std::uint32_t children = extraRefsOnRelease;
    --live;
    Log("DeviceReleased");
    delete this;
    return children;
  }
  return left;
}

// Counting, logging and sampling the window style come before the failure check, so a reset
// scripted to fail still leaves its traces. The settings must not be null.
os::Result Device::Reset(gfx::PresentSettings* settings) {
  ++resets;
  Log("Reset");
  if (settings->deviceWindow != nullptr) lastStyleAtReset = os::GetWindowStyle(settings->deviceWindow);
  if (os::Failed(resetResult)) return resetResult;
  // Reached on success only: a failed reset keeps the old settings and the old cooperative level,
  // so the device still reports itself lost.
  present = *settings;
  cooperativeLevel = gfx::kOk;
  return gfx::kOk;
}

os::Result Device::CreateVertexBuffer(std::uint32_t length, std::uint32_t, std::uint32_t,
                                      gfx::Pool, gfx::VertexBuffer** out) {
  if (os::Failed(createVertexBufferResult)) {
    *out = nullptr;
    return createVertexBufferResult;
  }
  ++VertexBuffer::live;
  *out = new VertexBuffer(length);
  return gfx::kOk;
}

gfx::Caps CapableCaps(gfx::DeviceType type) {
  gfx::Caps caps;
  caps.deviceType = type;
  caps.caps2 = gfx::Caps2CanRenderWindowed;
  caps.devCaps = gfx::DevCapsHwTransformAndLight | gfx::DevCapsPureDevice;
  caps.vertexShaderVersion = gfx::VertexShaderVersion(1, 1);
  caps.maxTextureBlendStages = 2;
  return caps;
}

System::System() = default;

std::uint32_t System::Release() {
  std::uint32_t left = --refs;
  if (left == 0) {
    Log("SystemReleased");
    delete this;
  }
  return left;
}

// Both tables grow together, because one adapter index is used for both. Slot 0 is Hal and slot 1
// is Ref, the order Type() relies on.
void System::AddAdapter(const AdapterSetup& setup) {
  adapters.push_back(setup);
  std::array<DeviceTypeSetup, 2> pair;
  pair[0].caps = CapableCaps(gfx::DeviceType::Hal);
  pair[1].caps = CapableCaps(gfx::DeviceType::Ref);
  types.push_back(pair);
}

os::Result System::GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t,
                                        gfx::AdapterInfo* info) {
  // Cuts a description that is too long to fit the array and still ends it with a null.
  std::snprintf(info->description, sizeof info->description, "%s",
                adapters[adapter].description.c_str());
  return gfx::kOk;
}

namespace {
bool Contains(const std::vector<gfx::Format>& list, gfx::Format f) {
  return std::find(list.begin(), list.end(), f) != list.end();
}
}  // namespace

os::Result System::CheckDeviceType(std::uint32_t adapter, gfx::DeviceType type,
                                   gfx::Format display, gfx::Format, bool) {
  const DeviceTypeSetup& t = Type(adapter, type);
  if (!t.offered) return gfx::kNotAvailable;
  if (!t.displayFormats.empty() && !Contains(t.displayFormats, display)) {
    return gfx::kNotAvailable;
  }
  return gfx::kOk;
}

os::Result System::CheckDeviceFormat(std::uint32_t adapter, gfx::DeviceType type, gfx::Format,
                                     std::uint32_t, gfx::ResourceType, gfx::Format check) {
  const DeviceTypeSetup& t = Type(adapter, type);
  return t.offered && Contains(t.depthAccepted, check) ? gfx::kOk : gfx::kNotAvailable;
}

os::Result System::CheckDepthStencilMatch(std::uint32_t adapter, gfx::DeviceType type,
                                          gfx::Format, gfx::Format, gfx::Format depth) {
  const DeviceTypeSetup& t = Type(adapter, type);
  return t.offered && Contains(t.depthMatched, depth) ? gfx::kOk : gfx::kNotAvailable;
}

os::Result System::GetDeviceCaps(std::uint32_t adapter, gfx::DeviceType type, gfx::Caps* caps) {
  const DeviceTypeSetup& t = Type(adapter, type);
  if (!t.offered) {
    *caps = gfx::Caps{};
    return gfx::kNotAvailable;
  }
  *caps = t.caps;
  return gfx::kOk;
}

// The behaviour, type and log entry are recorded before the failure check, so a refused Hal
// attempt followed by a Ref attempt leaves two log entries and lastType at Ref.
os::Result System::CreateDevice(std::uint32_t adapter, gfx::DeviceType type, os::Window*,
                                std::uint32_t behaviour, gfx::PresentSettings* settings,
                                gfx::Device** out) {
  lastBehaviour = behaviour;
  lastType = type;
  Log(type == gfx::DeviceType::Hal ? "CreateDevice HAL" : "CreateDevice REF");
  os::Result failure = type == gfx::DeviceType::Hal ? createFailureHal : createFailureRef;
  if (os::Failed(failure)) {
    *out = nullptr;
    return failure;
  }
  auto* device = new Device(*settings);
  device->caps = Type(adapter, type).caps;
  ++devicesCreated;
  lastDevice = device;
  *out = device;
  return gfx::kOk;
}

}  // namespace fake
