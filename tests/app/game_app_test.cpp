// The game's hooks, frame drawing, input cells and sprite picking, on the one
// Application object with a fake device.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/app_framework.h"
#include "app/game_app.h"
#include "app/screens.h"
#include "fake_gfx.h"
#include "media/mesh_object.h"
#include "overlay/bitmap_font.h"
#include "overlay/sprite.h"
#include "overlay/text_entry.h"
#include "platform/os/os.h"
#include "scene/camera.h"
#include "scene/shadow_volume.h"
#include "test_support.h"

namespace {

// Drives the one global Application through its hooks and checks the outcome in a fake device's
// call log and recorded state, and in the global screen and input cells. The fixture lends
// Application a fresh fake device for each test and sets the globals the tests start from, while
// the two construction and startup tests run without it. A derived fixture adds a window and an
// input callback, and feeds messages straight into HandleMessage. Tests put back by hand what no
// fixture resets, such as FrameFactor, AspectRatio and the mouse position.
class GameAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::CallLog().clear();
    gfx::PresentSettings settings;
    settings.backBufferWidth = 800;
    settings.backBufferHeight = 600;
    settings.windowed = true;
    device = new fake::Device(settings);
    Application.device = device;
    Application.caps = fake::CapableCaps(gfx::DeviceType::Hal);
    Application.backBuffer.width = 800;
    Application.backBuffer.height = 600;
    Application.windowed = 1;
    // OnDraw adds the stencil to its clear flags when this is set, so the draw test starts from
    // target and depth only.
    Application.hasStencil = 0;
    ScreenReady = 1;
    SceneEnabled = 0;
    ReactivatedFlag = 0;
    // An uneven value, so that finding it in lastClearColour shows that it came from ClearColour.
    ClearColour = 0xFF102030u;
    ScreenUpdateCallback = nullptr;
    ScreenRenderCallback = nullptr;
    ScreenInputCallback = nullptr;
  }
  void TearDown() override {
    // Application lets go of the pointer before the fixture gives up its reference, so the global
    // never points at a released device.
    Application.device = nullptr;
    device->Release();
    ScreenReady = 0;
    ScreenUpdateCallback = nullptr;
    ScreenRenderCallback = nullptr;
    ScreenInputCallback = nullptr;
  }
  fake::Device* device = nullptr;
};

// Plain TEST, so no fixture writes to the object first. After earlier tests it still holds because
// the reset listener in test_support.cpp puts the mesh names, the vertex counts, the pool count
// and the depth settings back.
TEST(ApplicationTest, ConstructionFillsThePoolsAndTheGameSettings) {
  const GameApp& app = Application;
  EXPECT_STREQ(app.caption, "Vendrasco: Quarvend");
  EXPECT_EQ(app.wantDepthBuffer, 1);
  EXPECT_EQ(app.stencilBitsWanted, 0u);
  EXPECT_EQ(app.handCursor, nullptr);
  EXPECT_EQ(app.arrowCursor, nullptr);
  for (const MeshObject* entry : app.meshPool) {
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, "CD3DFile_Mesh");
    EXPECT_EQ(entry->vertexCount[0] + entry->vertexCount[1] + entry->vertexCount[2], 0);
  }
  for (const BitmapFont* font : app.fonts) EXPECT_NE(font, nullptr);
  for (const Sprite* sprite : app.sprites) ASSERT_NE(sprite, nullptr);
  EXPECT_NE(app.cursorSprites[0], nullptr);
  EXPECT_NE(app.cursorSprites[1], nullptr);
  EXPECT_EQ(app.currentCursor, 0);
  EXPECT_EQ(app.meshPoolCount, 0);
}

TEST(ApplicationTest, StartupClearsTheSceneObjectsAndMakesTheShadowScratch) {
  // Marked by hand, so the zero found afterwards can only come from the clearing in OnStartup.
  Application.sceneObjects[17].inUse = 1;
  ShadowVolumeBuffer* before = Application.shadowVolume;
  EXPECT_EQ(Application.OnStartup(), 0);
  EXPECT_EQ(Application.sceneObjects[17].inUse, 0);
  ASSERT_NE(Application.shadowVolume, nullptr);
  // A buffer that OnStartup replaced is deleted here. The new one stays with Application until the
  // reset listener deletes it.
  if (before != nullptr && before != Application.shadowVolume) delete before;
}

// The value -1 means the callback has not run, as no case expects a negative time.
float LastElapsed = -1.0f;
void RecordElapsed(float elapsed) { LastElapsed = elapsed; }

TEST_F(GameAppTest, UpdateUsesTheFrameTimeOrTheFixedReferenceStep) {
  struct Case {
    gfx::DeviceType type;
    float frameSeconds, elapsed, factor;
  };
  // Both rows fit a factor of 25 times the elapsed seconds: 0.02 gives 0.5 and 0.05 gives 1.25.
  // The Ref row supplies a frame time of 0.3 but expects 0.05, which shows that the measured time
  // is ignored for that device type.
  for (const Case& c : {Case{gfx::DeviceType::Hal, 0.02f, 0.02f, 0.5f},
                        Case{gfx::DeviceType::Ref, 0.3f, 0.05f, 1.25f}}) {
    Application.caps.deviceType = c.type;
    Application.frameSeconds = c.frameSeconds;
    ScreenUpdateCallback = RecordElapsed;
    // Without this the second row could pass on a time left over from the first.
    LastElapsed = -1.0f;
    EXPECT_EQ(Application.OnUpdate(), 0);
    EXPECT_FLOAT_EQ(LastElapsed, c.elapsed);
    EXPECT_FLOAT_EQ(FrameFactor, c.factor);
  }
  ScreenUpdateCallback = nullptr;
  EXPECT_EQ(Application.OnUpdate(), 0);  // no callback installed yet
  // Neither the fixture nor the reset listener restores this global.
  FrameFactor = 1.0f;
}

TEST_F(GameAppTest, DrawWithoutAReadyScreenTouchesNothing) {
  ScreenReady = 0;
  // A count left from an earlier frame: it has to fall to zero even when nothing is drawn.
  Application.objectsDrawn = 5;
  EXPECT_EQ(Application.OnDraw(), 0);
  EXPECT_TRUE(fake::CallLog().empty());
  EXPECT_EQ(Application.objectsDrawn, 0u);
}

int RenderCalls = 0;
// Writes to the same log as the fake device, so a single comparison proves that the callback runs
// between BeginScene and EndScene.
void CountRender() {
  ++RenderCalls;
  fake::Log("render callback");
}

TEST_F(GameAppTest, DrawClearsBracketsTheSceneAndCallsTheRenderCallback) {
  RenderCalls = 0;
  SetRenderCallback(CountRender);
  EXPECT_EQ(Application.OnDraw(), 0);
  EXPECT_EQ(fake::CallLog(), (std::vector<std::string>{"Clear", "BeginScene", "render callback",
                                                       "EndScene"}));
  EXPECT_EQ(device->lastClearFlags, gfx::ClearTarget | gfx::ClearZBuffer);
  EXPECT_EQ(device->lastClearColour, 0xFF102030u);
  EXPECT_EQ(device->viewport.height, 600u);

  Application.hasStencil = 1;
  fake::CallLog().clear();
  // When the scene cannot begin, the clear has already happened, but neither the callback nor
  // EndScene may follow. OnDraw still returns 0, and RenderCalls stays at 1 from the first draw.
  device->beginSceneResult = gfx::kFail;
  EXPECT_EQ(Application.OnDraw(), 0);
  EXPECT_EQ(fake::CallLog(), (std::vector<std::string>{"Clear", "BeginScene"}));
  EXPECT_EQ(device->lastClearFlags, gfx::ClearTarget | gfx::ClearZBuffer | gfx::ClearStencil);
  EXPECT_EQ(RenderCalls, 1);
}

TEST_F(GameAppTest, ViewportKeepsHeight600AndSetsTheAspectRatio) {
  // The viewport takes its width from the back buffer but keeps a height of 600. The aspect ratio
  // uses the real back buffer, 1000 / 500 = 2, and not the viewport's 1000 / 600.
  Application.backBuffer.width = 1000;
  Application.backBuffer.height = 500;
  EXPECT_EQ(Application.SetViewportMode(0), 0);
  EXPECT_EQ(device->viewport.width, 1000u);
  EXPECT_EQ(device->viewport.height, 600u);
  EXPECT_FLOAT_EQ(device->viewport.maxZ, 1.0f);
  EXPECT_FLOAT_EQ(AspectRatio, 2.0f);
  AspectRatio = 0.75f;
}

TEST_F(GameAppTest, CheckDeviceRejectsHardwareProcessingWithoutVertexShaders) {
  gfx::Caps caps = fake::CapableCaps(gfx::DeviceType::Hal);
  struct Case {
    std::uint32_t shaderVersion, behaviour;
    bool accepted;
  };
  // Version 1.0 is enough for behaviour 0x40. Below that, 0x40, 0x50 and 0x80 are refused, while
  // 0x20 passes even with version 0.
  const Case cases[] = {
      {gfx::VertexShaderVersion(1, 0), 0x40, true},  {gfx::VertexShaderVersion(0, 9), 0x40, false},
      {gfx::VertexShaderVersion(0, 9), 0x50, false}, {gfx::VertexShaderVersion(0, 9), 0x80, false},
      {gfx::VertexShaderVersion(0, 9), 0x20, true},  {0, 0x20, true},
  };
  for (const Case& c : cases) {
    caps.vertexShaderVersion = c.shaderVersion;
    // Compares success only, so it does not matter which failure code is returned; the hex output
    // names the failing row.
    EXPECT_EQ(os::Succeeded(Application.OnCheckDevice(&caps, c.behaviour, gfx::Format::R5G6B5)),
              c.accepted)
        << std::hex << c.shaderVersion << " " << c.behaviour;
  }
}

TEST_F(GameAppTest, ScreenQuadIsCreatedFilledAndReleasedWithTheDevice) {
  Application.backBuffer.width = 640;
  Application.backBuffer.height = 480;
  device->createVertexBufferResult = gfx::kOutOfVideoMemory;
  // Application's own quad is set aside, so the null check after the failed creation means
  // something; the last line of the test puts it back.
  gfx::VertexBuffer* saved = Application.screenQuad;
  Application.screenQuad = nullptr;
  EXPECT_EQ(Application.OnDeviceCreated(), os::kFail);
  EXPECT_EQ(Application.screenQuad, nullptr);

  device->createVertexBufferResult = gfx::kOk;
  ASSERT_EQ(Application.OnDeviceCreated(), 0);
  ASSERT_NE(Application.screenQuad, nullptr);
  ASSERT_EQ(Application.OnDeviceRestored(), 0);
  // Mirrors the buffer's vertex layout byte for byte: four floats and a 32-bit colour, 20 bytes
  // each and 80 for the quad. The memcpy below relies on this match.
  struct V {
    float x, y, z, rhw;
    std::uint32_t colour;
  };
  V v[4];
  std::memcpy(v, static_cast<fake::VertexBuffer*>(Application.screenQuad)->data.data(), sizeof v);
  // Bottom left, top left, bottom right, top right: the zigzag order of a triangle strip, with the
  // 640 by 480 back buffer giving the far edges.
  const float expected[4][2] = {{0, 480}, {0, 0}, {640, 480}, {640, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, expected[i][0]);
    EXPECT_EQ(v[i].y, expected[i][1]);
    EXPECT_EQ(v[i].z, 0.0f);
    EXPECT_EQ(v[i].rhw, 1.0f);
    EXPECT_EQ(v[i].colour, 0x7F000000u);
  }
  EXPECT_EQ(device->renderStates[static_cast<int>(gfx::RenderState::ZEnable)], gfx::ZbTrue);
  EXPECT_EQ(device->renderStates[static_cast<int>(gfx::RenderState::DitherEnable)], 1u);

  Application.OnDeviceLost();
  EXPECT_NE(Application.screenQuad, nullptr);  // managed: survives a reset
  Application.OnDeviceDestroyed();
  EXPECT_EQ(Application.screenQuad, nullptr);
  // Counts live fake buffers across the whole process, so a buffer leaked by an earlier test also
  // fails here.
  EXPECT_EQ(fake::VertexBuffer::live, 0);
  Application.screenQuad = saved;
}

class InputCellsTest : public GameAppTest {
 protected:
  void SetUp() override {
    // Must come first: the base clears ScreenInputCallback and would wipe out the recorder
    // installed below.
    GameAppTest::SetUp();
    window = test::MakeWindow();
    savedWindow = Application.mainWindow;
    Application.mainWindow = window;
    Application.active = 0;  // keeps the framework's mouse tracking out
    LastMessage = 0;
    LeftButtonDown = RightButtonDown = 0;
    received.clear();
    SetInputCallback(Record);
  }
  void TearDown() override {
    // Application gets its own window back before the test window is destroyed, so it never refers
    // to a dead one.
    Application.mainWindow = savedWindow;
    os::DestroyWindow(window);
    GameAppTest::TearDown();
  }
  // Calls the handler directly and not through the queue, so the effects can be checked as soon as
  // it returns.
  void Send(std::uint32_t message, os::WParam w = 0) {
    Application.HandleMessage(window, message, w, 0);
  }
  // Reads MessageParam at the moment of the call, which proves that the parameter is stored before
  // the screen is told.
  static void Record(std::int32_t message) { received.push_back({message, MessageParam}); }

  os::Window* window = nullptr;
  os::Window* savedWindow = nullptr;
  // Static because the callback slot takes a plain function with no object; SetUp therefore has to
  // empty it for each test.
  static inline std::vector<std::pair<std::int32_t, std::uint32_t>> received;
};

TEST_F(InputCellsTest, KeysAndButtonsAreRecordedAndHandedToTheScreen) {
  Send(os::WM_RBUTTONDOWN, os::MK_RBUTTON);
  EXPECT_EQ(RightButtonDown, 1);
  Send(os::WM_KEYDOWN, 0x28);
  EXPECT_EQ(RightButtonDown, 1);  // keys leave the buttons alone
  EXPECT_EQ(LastMessage, os::WM_KEYDOWN);
  EXPECT_EQ(MessageParam, 0x28u);
  Send(os::WM_LBUTTONDOWN, os::MK_LBUTTON);
  EXPECT_EQ(LeftButtonDown, 1);
  Send(os::WM_LBUTTONUP);
  Send(os::WM_RBUTTONUP);
  EXPECT_EQ(LeftButtonDown, 0);
  EXPECT_EQ(RightButtonDown, 0);
  Send(os::WM_MOUSEMOVE, os::MK_SHIFT);
  Send(os::WM_PAINT);  // not an input message: the screen never sees it
  const std::vector<std::pair<std::int32_t, std::uint32_t>> expected = {
      {os::WM_RBUTTONDOWN, os::MK_RBUTTON}, {os::WM_KEYDOWN, 0x28},
      {os::WM_LBUTTONDOWN, os::MK_LBUTTON}, {os::WM_LBUTTONUP, 0},
      {os::WM_RBUTTONUP, 0},                {os::WM_MOUSEMOVE, os::MK_SHIFT}};
  EXPECT_EQ(received, expected);
  // The WM_PAINT sent last did not overwrite the cell either.
  EXPECT_EQ(LastMessage, os::WM_MOUSEMOVE);
}

char LineSeenByScreen[TextEntryLineSize];
// Copies the line during the callback. Looking at TextEntryField afterwards could not show which
// of the two came first.
void RecordEntryLine(std::int32_t) {
  std::snprintf(LineSeenByScreen, sizeof LineSeenByScreen, "%s", TextEntryField.line);
}

TEST_F(InputCellsTest, TextEntrySeesAKeyBeforeTheScreenDoes) {
  std::memset(&TextEntryField, 0, sizeof TextEntryField);
  TextEntryField.capacity = 5;
  TextEntryActive = 1;
  LineSeenByScreen[0] = 0;
  SetInputCallback(RecordEntryLine);
  Send(os::WM_KEYDOWN, 'Q');
  // Switched off by hand, as the fixture does not reset it and later key messages would still go
  // to the field.
  TextEntryActive = 0;
  EXPECT_STREQ(TextEntryField.line, "q");  // no Shift held
  EXPECT_STREQ(LineSeenByScreen, "q");
  EXPECT_EQ(LastMessage, os::WM_KEYDOWN);
}

TEST_F(InputCellsTest, ActivationInFullScreenAsksForARedraw) {
  Send(os::WM_ACTIVATE, os::WA_ACTIVE);
  EXPECT_EQ(ReactivatedFlag, 0);  // windowed
  // The flag needs both conditions: activation while windowed leaves it at 0, losing activation in
  // full screen leaves it at 0, and a click activation in full screen sets it.
  Application.windowed = 0;
  Send(os::WM_ACTIVATE, os::WA_INACTIVE);
  EXPECT_EQ(ReactivatedFlag, 0);
  Send(os::WM_ACTIVATE, os::WA_CLICKACTIVE);
  EXPECT_EQ(ReactivatedFlag, 1);
  Application.windowed = 1;
  ReactivatedFlag = 0;
}

TEST_F(GameAppTest, PickingFindsTheLowestInteractiveSpriteWithADevice) {
  // The sprites are shared by the whole program, so a mark left on a lower slot would win the
  // pick.
  for (Sprite* s : Application.sprites) {
    s->interactive = 0;
    s->device = nullptr;
  }
  auto place = [](int slot, bool interactive, bool withDevice) {
    Sprite* s = Application.sprites[slot];
    s->interactive = interactive;
    s->device = withDevice ? Application.device : nullptr;
    s->bounds = {100, 100, 200, 150};
  };
  place(3, false, true);   // visible picture, not a button
  place(5, true, false);   // button without a device
  place(9, true, true);
  place(12, true, true);
  MouseX = 100;
  MouseY = 150;  // edges count
  // Slot 3 is not interactive and slot 5 has no device, which leaves 9 and 12 under the mouse; the
  // lower one wins.
  EXPECT_EQ(Application.PickSpriteAtMouse(), 9);
  std::int32_t list[4];
  EXPECT_EQ(Application.ListSpritesAtMouse(list, 4), 2);
  EXPECT_EQ(list[1], 12);
  // The count returned is limited by the room in the list, although two sprites match.
  EXPECT_EQ(Application.ListSpritesAtMouse(list, 1), 1);
  // One past the right edge at 200. A miss is reported as SpriteCount, which is no valid slot.
  MouseX = 201;
  EXPECT_EQ(Application.PickSpriteAtMouse(), SpriteCount);
  // These slots hold plain pointers to the fake device, which TearDown is about to release.
  for (int slot : {3, 5, 9, 12}) {
    Application.sprites[slot]->interactive = 0;
    Application.sprites[slot]->device = nullptr;
  }
  MouseX = MouseY = 0;
}

}  // namespace
