// Device enumeration on fake adapter tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/errors.h"
#include "app/game_app.h"
#include "fake_gfx.h"
#include "test_support.h"

namespace {

using gfx::DeviceType;
using gfx::Format;

// Builds tables of fake adapters, runs the enumeration of the global Application on them, and
// checks which devices, modes and depth formats it keeps and which start device it picks. Each
// test adds its adapters first and then alters the capabilities of single device types, because
// Type() refers to an adapter already added. Warnings for the user land in the message box
// recorder. One last test sorts mode records directly, without any adapter.
gfx::DisplayMode Mode(std::uint32_t w, std::uint32_t h, Format f, std::uint32_t hz = 60) {
  return gfx::DisplayMode{w, h, hz, f};
}

class EnumerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    boxes.Start();
    system = new fake::System;
    // Application is global and keeps its values between tests, so each field the tests depend on
    // is set here. `windowed` starts at 0 so that a 1 afterwards must come from the enumeration.
    GameApp& app = Application;
    app.direct3d = system;
    app.adapterCount = 0;
    app.currentAdapter = 0;
    app.windowed = 0;
    app.wantDepthBuffer = 1;
    app.depthBitsWanted = 16;
    app.stencilBitsWanted = 0;
    app.depthFormat = Format::Unknown;
    app.hasStencil = 0;
  }
  void TearDown() override {
    // Cleared before the release, so the global never points to a freed system.
    Application.direct3d = nullptr;
    system->Release();
    boxes.Stop();
  }

  // One adapter: desktop X8R8G8B8 with the usual modes around 800 x 600.
  void AddUsualAdapter(const char* name = "Fake adapter") {
    fake::AdapterSetup a;
    a.description = name;
    // Three of the five modes are 800 x 600, and two of those differ only in refresh rate. The
    // enumeration is expected to keep two: one in R5G6B5 and one in X8R8G8B8.
    a.modes = {Mode(640, 480, Format::X8R8G8B8), Mode(800, 600, Format::X8R8G8B8, 60),
               Mode(800, 600, Format::X8R8G8B8, 75), Mode(800, 600, Format::R5G6B5),
               Mode(1024, 768, Format::X8R8G8B8)};
    system->AddAdapter(a);
  }

  fake::System* system = nullptr;
  test::MessageBoxRecorder boxes;
};

TEST_F(EnumerationTest, UsualAdapterListsHalAndRefWithSortedModes) {
  AddUsualAdapter();
  // ASSERT is used for the results and counts that the following lines index by; going on after a
  // wrong one would read records that were never filled.
  ASSERT_EQ(Application.EnumerateAdapters(), 0);
  ASSERT_EQ(Application.adapterCount, 1u);
  const AdapterRecord& a = Application.adapters[0];
  EXPECT_STREQ(a.identifier.description, "Fake adapter");
  ASSERT_EQ(a.deviceCount, 2u);
  EXPECT_EQ(a.devices[0].deviceType, DeviceType::Hal);
  EXPECT_STREQ(a.devices[0].label, "HAL");
  EXPECT_EQ(a.devices[1].deviceType, DeviceType::Ref);
  EXPECT_STREQ(a.devices[1].label, "REF");

  const DeviceRecord& hal = a.devices[0];
  // Refresh rates collapse; the 16-bit format sorts first.
  ASSERT_EQ(hal.modeCount, 2u);
  EXPECT_EQ(hal.modes[0].format, Format::R5G6B5);
  EXPECT_EQ(hal.modes[1].format, Format::X8R8G8B8);
  for (std::uint32_t i = 0; i < hal.modeCount; ++i) {
    EXPECT_EQ(hal.modes[i].width, 800u);
    EXPECT_EQ(hal.modes[i].height, 600u);
    // The full capabilities of the fake give 0x50; the two tests with reduced capabilities below
    // expect 0x20 and 0x40 instead.
    EXPECT_EQ(hal.modes[i].behaviourFlags, 0x50u);
    EXPECT_EQ(hal.modes[i].depthStencilFormat, Format::D24S8);
  }
  EXPECT_EQ(hal.canWindow, 1);
  EXPECT_EQ(hal.windowed, 1);
  EXPECT_EQ(hal.currentMode, 0u);
  EXPECT_EQ(hal.multisampleType, 0u);

  EXPECT_EQ(Application.currentAdapter, 0u);
  EXPECT_EQ(a.currentDevice, 0u);
  EXPECT_EQ(Application.windowed, 1);
  EXPECT_EQ(Application.depthFormat, Format::D24S8);
  // D24S8 is chosen although no stencil was asked for, so the format alone does not set this flag;
  // stencilBitsWanted is 0 here.
  EXPECT_EQ(Application.hasStencil, 0);
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(EnumerationTest, NoEightHundredBySixHundredModeMeansNoDevice) {
  fake::AdapterSetup a;
  a.modes = {Mode(640, 480, Format::X8R8G8B8), Mode(1024, 768, Format::X8R8G8B8),
             Mode(800, 601, Format::X8R8G8B8)};
  system->AddAdapter(a);
  EXPECT_EQ(Application.EnumerateAdapters(), AppErrorNoCompatibleDevice);
  // An adapter left without any device is not counted.
  EXPECT_EQ(Application.adapterCount, 0u);
}

TEST_F(EnumerationTest, DesktopFormatOnlyWithoutItsModeDropsTheDevice) {
  // The hardware device takes only the desktop format, and 800 x 600 exists only
  // in 16 bits: it keeps no mode although it could render windowed.
  fake::AdapterSetup a;
  a.modes = {Mode(800, 600, Format::R5G6B5)};
  system->AddAdapter(a);
  // Only the hardware type is restricted. REF still takes the 16-bit mode, so the enumeration
  // succeeds with REF as the adapter's single device.
  system->Type(0, DeviceType::Hal).displayFormats = {Format::X8R8G8B8};
  ASSERT_EQ(Application.EnumerateAdapters(), 0);
  ASSERT_EQ(Application.adapters[0].deviceCount, 1u);
  EXPECT_EQ(Application.adapters[0].devices[0].deviceType, DeviceType::Ref);
  // The reference start device is announced: hardware exists but got no mode.
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].rfind("This sample requires functionality that is\nnot available on your "
                                 "Direct3D hardware\naccelerator.\n\nSwitching to the reference",
                                 0),
            0u);
}

TEST_F(EnumerationTest, HardwareTransformWithoutVertexShadersGetsSoftwareProcessing) {
  AddUsualAdapter();
  // Transform support stays on and only the shader version drops to 0.0, so the changed flags can
  // come from the version alone.
  system->Type(0, DeviceType::Hal).caps.vertexShaderVersion = gfx::VertexShaderVersion(0, 0);
  ASSERT_EQ(Application.EnumerateAdapters(), 0);
  const DeviceRecord& hal = Application.adapters[0].devices[0];
  ASSERT_EQ(hal.modeCount, 2u);
  EXPECT_EQ(hal.modes[0].behaviourFlags, 0x20u);
  EXPECT_EQ(hal.modes[1].behaviourFlags, 0x20u);
}

TEST_F(EnumerationTest, HardwareTransformWithoutPureDeviceGetsHardwareProcessing) {
  AddUsualAdapter();
  // Replaces all device capability bits, leaving hardware transform without the pure-device one.
  system->Type(0, DeviceType::Hal).caps.devCaps = gfx::DevCapsHwTransformAndLight;
  ASSERT_EQ(Application.EnumerateAdapters(), 0);
  EXPECT_EQ(Application.adapters[0].devices[0].modes[0].behaviourFlags, 0x40u);
}

TEST_F(EnumerationTest, FirstAdapterWithAWindowedDeviceBecomesCurrent) {
  AddUsualAdapter("first");
  AddUsualAdapter("second");
  AddUsualAdapter("third");
  // With caps2 at 0 neither type of the first adapter can render in a window. Both must be
  // changed, or REF would still make adapter 0 the current one.
  for (DeviceType t : {DeviceType::Hal, DeviceType::Ref}) system->Type(0, t).caps.caps2 = 0;
  ASSERT_EQ(Application.EnumerateAdapters(), 0);
  // The first adapter stays in the list; it is only passed over as the start choice.
  EXPECT_EQ(Application.adapterCount, 3u);
  EXPECT_EQ(Application.currentAdapter, 1u);
  EXPECT_EQ(Application.adapters[1].currentDevice, 0u);
  EXPECT_EQ(Application.adapters[0].devices[0].canWindow, 0);
}

TEST_F(EnumerationTest, NoWindowedDeviceAnywhereIsTheDesktopWindowError) {
  AddUsualAdapter();
  for (DeviceType t : {DeviceType::Hal, DeviceType::Ref}) system->Type(0, t).caps.caps2 = 0;
  EXPECT_EQ(Application.EnumerateAdapters(), AppErrorDesktopWindow);
  // Unlike the case without an 800 x 600 mode, the adapter is kept here: it has usable devices,
  // but none for a window.
  EXPECT_EQ(Application.adapterCount, 1u);
}

TEST_F(EnumerationTest, ReferenceStartDeviceWarningNamesTheFirstReasonThatApplies) {
  struct Case {
    const char* name;
    void (*setup)(fake::System&);
    const char* textStart;
  };
  // Each setup spoils hardware in one way and leaves REF intact, so REF becomes the start device
  // each time. The last two texts begin alike and part only after "window", so the expected starts
  // must reach past that word.
  const Case cases[] = {
      {"no hardware", [](fake::System& s) { s.Type(0, DeviceType::Hal).offered = false; },
       "No hardware-accelerated Direct3D devices\nwere found."},
      {"hardware cannot window",
       [](fake::System& s) { s.Type(0, DeviceType::Hal).caps.caps2 = 0; },
       "Your Direct3D hardware accelerator cannot\nrender into a window.\n"},
      {"hardware cannot window in the desktop format",
       [](fake::System& s) {
         // Windowed-capable, but the desktop format fails the device check.
         s.Type(0, DeviceType::Hal).displayFormats = {Format::R5G6B5};
       },
       "Your Direct3D hardware accelerator cannot\nrender into a window with the current\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case a new fake system and reset globals. The calls stay paired, because the
    // fixture's own SetUp ran before the loop and its own TearDown follows it.
    TearDown();
    SetUp();
    AddUsualAdapter();
    c.setup(*system);
    ASSERT_EQ(Application.EnumerateAdapters(), 0);
    // Read through the current indexes, since it is the chosen start device that decides whether a
    // warning appears.
    const AdapterRecord& a = Application.adapters[Application.currentAdapter];
    EXPECT_EQ(a.devices[a.currentDevice].deviceType, DeviceType::Ref);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0].rfind(c.textStart, 0), 0u) << boxes.texts[0];
    EXPECT_EQ(boxes.icons[0], test::BoxIcon::Warning);
  }
}

TEST_F(EnumerationTest, DepthFormatChoice) {
  struct Case {
    const char* name;
    // `accepted` holds the depth formats the device supports at all, `matched` those that also fit
    // the render target; a format needs both to be chosen.
    std::vector<Format> accepted, matched;
    std::uint32_t depthBits, stencilBits;
    Format expected;        // Unknown: no depth format, the device keeps no mode
    Format gameFormat;      // GameApp::depthFormat afterwards
    std::uint8_t stencil;   // GameApp::hasStencil afterwards
  };
  // The third case shows that D16 is tried only when D24S8 is not accepted: D24S8 fails its match,
  // D16 would pass both checks, and yet D24X8 is the result. The cases ending in D24X8 or D32, and
  // the one asking for 24 bits, return their format through `out` only and leave
  // GameApp::depthFormat Unknown.
  const Case cases[] = {
      {"D24S8 first", {Format::D24S8, Format::D16}, {Format::D24S8, Format::D16}, 16, 0,
       Format::D24S8, Format::D24S8, 0},
      {"D16 when D24S8 is not accepted", {Format::D16}, {Format::D16}, 16, 0, Format::D16,
       Format::D16, 0},
      {"accepted D24S8 without a match skips D16", {Format::D24S8, Format::D16, Format::D24X8},
       {Format::D16, Format::D24X8}, 16, 0, Format::D24X8, Format::Unknown, 0},
      {"stencil wanted gets D24S8 with stencil", {Format::D24S8}, {Format::D24S8}, 16, 8,
       Format::D24S8, Format::D24S8, 1},
      {"stage two only above 16 bits", {Format::D24S8, Format::D32}, {Format::D24S8, Format::D32},
       24, 0, Format::D24S8, Format::Unknown, 0},
      {"D32 last", {Format::D32}, {Format::D32}, 32, 0, Format::D32, Format::Unknown, 0},
      {"nothing fits", {}, {}, 16, 0, Format::Unknown, Format::Unknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    AddUsualAdapter();
    // Both types get the same lists, because REF would otherwise still keep modes and the full
    // enumeration below would not fail.
    for (DeviceType t : {DeviceType::Hal, DeviceType::Ref}) {
      system->Type(0, t).depthAccepted = c.accepted;
      system->Type(0, t).depthMatched = c.matched;
    }
    Application.depthBitsWanted = c.depthBits;
    Application.stencilBitsWanted = c.stencilBits;
    Format out = Format::Unknown;
    const std::int32_t found =
        Application.PickDepthStencilFormat(0, DeviceType::Hal, Format::X8R8G8B8, &out);
    EXPECT_EQ(found, c.expected != Format::Unknown ? 1 : 0);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(Application.depthFormat, c.gameFormat);
    EXPECT_EQ(Application.hasStencil, c.stencil);
    if (c.expected == Format::Unknown) {
      // With no depth format every mode is dropped, then every device, and the enumeration ends in
      // the same error as without an 800 x 600 mode.
      EXPECT_EQ(Application.EnumerateAdapters(), AppErrorNoCompatibleDevice);
    }
  }
}

TEST_F(EnumerationTest, D16WithStencilWantedDropsTheStencilRequest) {
  AddUsualAdapter();
  system->Type(0, DeviceType::Hal).depthAccepted = {Format::D16};
  system->Type(0, DeviceType::Hal).depthMatched = {Format::D16};
  Application.stencilBitsWanted = 4;
  // Set to 1 beforehand, so that the 0 expected below proves the flag was cleared and not just
  // left alone.
  Application.hasStencil = 1;
  Format out = Format::Unknown;
  EXPECT_EQ(Application.PickDepthStencilFormat(0, DeviceType::Hal, Format::X8R8G8B8, &out), 1);
  EXPECT_EQ(out, Format::D16);
  EXPECT_EQ(Application.hasStencil, 0);
  // The wish itself is overwritten, so later format choices no longer ask for stencil bits either.
  EXPECT_EQ(Application.stencilBitsWanted, 0u);
}

TEST(CompareModeRecordsTest, FormatDescendingThenSizeAscending) {
  ModeRecord modes[] = {
      {800, 600, Format::X8R8G8B8, 0, Format::Unknown},
      {640, 480, Format::R5G6B5, 0, Format::Unknown},
      {800, 600, Format::X1R5G5B5, 0, Format::Unknown},
      {640, 600, Format::X8R8G8B8, 0, Format::Unknown},
      {640, 480, Format::X8R8G8B8, 0, Format::Unknown},
  };
  // All five records differ, so the order is fully determined even though qsort does not keep
  // equal elements in place.
  std::qsort(modes, 5, sizeof(ModeRecord), CompareModeRecords);
  const Format formats[] = {Format::X1R5G5B5, Format::R5G6B5, Format::X8R8G8B8, Format::X8R8G8B8,
                            Format::X8R8G8B8};
  // Format outranks size: the 800-wide X1R5G5B5 record comes before the 640-wide ones. Within
  // X8R8G8B8 the width decides first, and 640 x 480 goes before 640 x 600 by height.
  const std::uint32_t widths[] = {800, 640, 640, 640, 800};
  const std::uint32_t heights[] = {600, 480, 480, 600, 600};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(modes[i].format, formats[i]) << i;
    EXPECT_EQ(modes[i].width, widths[i]) << i;
    EXPECT_EQ(modes[i].height, heights[i]) << i;
  }
  // A record must compare equal to itself, which qsort requires of its comparison function.
  EXPECT_EQ(CompareModeRecords(&modes[0], &modes[0]), 0);
}

}  // namespace
