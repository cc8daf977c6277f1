// The screen manager: tearing a screen down, the callback slots and the overlay.
#include <gtest/gtest.h>

#include "app/game_app.h"
#include "app/screens.h"
#include "fake_gfx.h"
#include "overlay/sprite.h"
#include "overlay/text_entry.h"

namespace {

// Callbacks are plain function pointers and cannot carry a fixture object, so the messages are
// gathered in a global, in the order they arrive.
std::vector<std::int32_t> InputSeen;
void RecordInput(std::int32_t message) { InputSeen.push_back(message); }
void SomeUpdate(float) {}
void SomeRender() {}

// Callback slots, sprites and ScreenReady are globals that outlive a test, so the fixture resets
// them on both sides of each one.
class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InputSeen.clear();
    // The slots are nulled directly because SetInputCallback(nullptr) and its siblings would
    // install the empty defaults. A raw null is the state before a screen exists, which the event
    // test needs.
    ScreenInputCallback = nullptr;
    ScreenUpdateCallback = nullptr;
    ScreenRenderCallback = nullptr;
  }
  void TearDown() override {
    for (Sprite* s : Application.sprites) s->interactive = 0;
    ScreenInputCallback = nullptr;
    ScreenUpdateCallback = nullptr;
    ScreenRenderCallback = nullptr;
    ScreenReady = 0;
  }
};

TEST_F(ScreensTest, NullInstallsTheEmptyDefault) {
  SetInputCallback(nullptr);
  SetUpdateCallback(nullptr);
  SetRenderCallback(nullptr);
  EXPECT_EQ(ScreenInputCallback, IgnoreScreenInput);
  EXPECT_EQ(ScreenUpdateCallback, IgnoreScreenUpdate);
  EXPECT_EQ(ScreenRenderCallback, IgnoreScreenRender);
  SetInputCallback(RecordInput);
  EXPECT_EQ(ScreenInputCallback, RecordInput);
}

// With the input slot still null, posting stores its parameter and sending does nothing. Neither
// event is queued: once RecordInput is installed it sees just the two later messages.
TEST_F(ScreensTest, EventsBeforeAnyScreenOnlyStoreTheParameter) {
  MessageParam = 0;
  PostScreenEvent(ScreenMessageAudioNotify, 7);
  EXPECT_EQ(MessageParam, 7u);
  SendScreenEvent(ScreenMessageTextEntryDone);
  SetInputCallback(RecordInput);
  PostScreenEvent(ScreenMessageAudioNotify, 3);
  SendScreenEvent(ScreenMessageTextEntryDone);
  EXPECT_EQ(MessageParam, 3u);  // a sent event leaves the parameter alone
  EXPECT_EQ(InputSeen, (std::vector<std::int32_t>{ScreenMessageAudioNotify,
                                                  ScreenMessageTextEntryDone}));
}

TEST_F(ScreensTest, GoingToAScreenTearsTheOldOneDown) {
  SetInputCallback(RecordInput);
  SetUpdateCallback(SomeUpdate);
  SetRenderCallback(SomeRender);
  LastMessage = 256;
  MessageParam = 65;
  MouseX = 40;
  LeftButtonDown = RightButtonDown = 1;
  TextEntryActive = 1;
  SceneEnabled = 1;
  Application.sprites[0]->visible = 1;
  Application.sprites[1999]->visible = 1;
  SceneObject& object = Application.sceneObjects[9999];
  object.inUse = 1;
  // The buffer is built directly, so the test adds it to the live count by hand. Teardown must
  // then bring the count one below liveBefore, which shows the buffer was released and not merely
  // forgotten.
  auto* buffer = new fake::VertexBuffer(16);
  ++fake::VertexBuffer::live;
  object.shadowBuffer = buffer;
  const int liveBefore = fake::VertexBuffer::live;

  GoToScreen(11);  // no screen has this number: an empty screen

  EXPECT_EQ(ScreenInputCallback, IgnoreScreenInput);
  EXPECT_EQ(ScreenUpdateCallback, IgnoreScreenUpdate);
  EXPECT_EQ(ScreenRenderCallback, IgnoreScreenRender);
  EXPECT_EQ(LastMessage, 0u);
  // Teardown clears the last message and the button states but keeps the message parameter and the
  // mouse position.
  EXPECT_EQ(MessageParam, 65u);
  EXPECT_EQ(MouseX, 40);
  EXPECT_EQ(LeftButtonDown, 0);
  EXPECT_EQ(RightButtonDown, 0);
  EXPECT_EQ(TextEntryActive, 0);
  EXPECT_EQ(SceneEnabled, 0);
  EXPECT_EQ(Application.sprites[0]->visible, 0);
  EXPECT_EQ(Application.sprites[1999]->visible, 0);
  EXPECT_EQ(object.inUse, 0);
  EXPECT_EQ(object.shadowBuffer, nullptr);
  EXPECT_EQ(fake::VertexBuffer::live, liveBefore - 1);
  EXPECT_EQ(CurrentScreen, 11);
  EXPECT_EQ(ScreenReady, 1);
  EXPECT_EQ(OverlayActive, 0);
  // MouseX survives a screen change, so it is put back by hand for later tests.
  MouseX = 0;
}

TEST_F(ScreensTest, EveryScreenIdBuildsAReadyScreen) {
  for (std::int32_t id : {ScreenLogo, ScreenMainMenu, ScreenLoading, ScreenOptions, ScreenGame,
                          ScreenCredits, ScreenTextPage}) {
    // Each pass also tears down the screen built by the pass before it.
    GoToScreen(id);
    EXPECT_EQ(CurrentScreen, id);
    EXPECT_EQ(ScreenReady, 1);
    EXPECT_NE(ScreenInputCallback, nullptr);
    EXPECT_NE(ScreenUpdateCallback, nullptr);
  }
}

// Closing the overlay releases its own slots, 1500 to 1949, and no others.
TEST_F(ScreensTest, OverlayReleasesOnlyItsOwnSlots) {
  GoToScreen(11);
  auto* device = new fake::Device(gfx::PresentSettings{});
  // Two pairs straddling the ends of the overlay's range: 1499 and 1950 must keep their device,
  // 1500 and 1949 must lose it.
  const std::int32_t slots[] = {1499, 1500, 1949, 1950};
  for (std::int32_t slot : slots) Application.sprites[slot]->device = device;
  OpenOverlay();
  CloseOverlay();
  EXPECT_EQ(Application.sprites[1499]->device, device);
  EXPECT_EQ(Application.sprites[1500]->device, nullptr);
  EXPECT_EQ(Application.sprites[1949]->device, nullptr);
  EXPECT_EQ(Application.sprites[1950]->device, device);
  // Slots 1499 and 1950 still point at the device here. They are cleared before the release so
  // that no sprite is left with a dangling pointer.
  for (std::int32_t slot : slots) Application.sprites[slot]->device = nullptr;
  device->Release();
}

TEST_F(ScreensTest, OverlayRestoresOnlyTheSlotsThatWereInteractive) {
  GoToScreen(11);
  SetInputCallback(RecordInput);
  SetUpdateCallback(SomeUpdate);
  // Slot 1600 lies inside the overlay's own range, yet its flag must come back like the others.
  for (std::int32_t slot : {0, 4, 1600, SpriteCount - 1}) Application.sprites[slot]->interactive = 1;
  OpenOverlay();
  EXPECT_EQ(OverlayActive, 1);
  for (std::int32_t slot : {0, 4, 1600, SpriteCount - 1})
    EXPECT_EQ(Application.sprites[slot]->interactive, 0) << slot;
  EXPECT_EQ(ScreenUpdateCallback, IgnoreOverlayUpdate);
  // Opening swaps the update callback but leaves the input callback in place.
  EXPECT_EQ(ScreenInputCallback, RecordInput);
  Application.sprites[7]->interactive = 1;  // made interactive while the overlay is up
  // Changes the input callback while the overlay is up; closing must still bring back RecordInput,
  // the one in place at opening.
  SetInputCallback(nullptr);
  CloseOverlay();
  EXPECT_EQ(OverlayActive, 0);
  for (std::int32_t slot : {0, 4, 1600, SpriteCount - 1})
    EXPECT_EQ(Application.sprites[slot]->interactive, 1) << slot;
  // Slot 7 was not interactive at opening. Closing switches the remembered slots on again and does
  // not switch other slots off.
  EXPECT_EQ(Application.sprites[7]->interactive, 1);
  EXPECT_EQ(ScreenInputCallback, RecordInput);
  EXPECT_EQ(ScreenUpdateCallback, SomeUpdate);
}

}  // namespace
