// The game's hooks on the real graphics backend (offscreen): switching between
// window and full screen and back resets the one device instead of making another.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_framework.h"
#include "app/clock.h"
#include "app/game_app.h"
#include "app/screens.h"
#include "platform/os/os.h"
#include "test_support.h"

namespace {

TEST(RealBackendTest, SwitchingToFullScreenAndBackKeepsTheDevice) {
  if (!std::filesystem::exists(QUARVEND_GAME_DIR "/interface")) {
    GTEST_SKIP() << "no run folder";
  }
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(QUARVEND_GAME_DIR);
  test::MessageBoxRecorder boxes;
  boxes.Start();
  gfx::SetVsyncEnabled(false);

  GameApp& app = Application;
  ASSERT_EQ(app.Open(nullptr), 0);
  ASSERT_NE(app.device, nullptr);
  if (!app.windowed) {
    ASSERT_EQ(app.SwitchFullscreen(), 0);
  }
  ASSERT_EQ(app.StartGame(), 0);
  auto frames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      test::SleepMilliseconds(2);
      ASSERT_EQ(app.StepFrame(), 0);
    }
  };
  frames(3);
  ASSERT_EQ(app.SwitchFullscreen(), 0);
  ASSERT_EQ(app.windowed, 0);
  frames(3);
  // A recreated device would start counting its presents from zero again.
  const std::uint64_t presents = app.device->GetCounters().presents;
  ASSERT_GE(presents, 6u);
  EXPECT_EQ(app.SwitchFullscreen(), 0);
  EXPECT_EQ(app.windowed, 1);
  frames(1);
  EXPECT_EQ(app.SwitchFullscreen(), 0);
  EXPECT_EQ(app.windowed, 0);
  EXPECT_EQ(app.device->GetCounters().presents, presents + 1);
  EXPECT_TRUE(boxes.texts.empty());

  // Leave the pools for the other tests: give the device and window back by hand.
  ScreenReady = 0;
  app.OnDeviceLost();
  app.OnDeviceDestroyed();
  app.device->Release();
  app.device = nullptr;
  app.direct3d->Release();
  app.direct3d = nullptr;
  os::DestroyWindow(app.mainWindow);
  app.mainWindow = app.focusWindow = nullptr;
  app.active = app.readyToDraw = 0;
  test::DrainMessages();
  boxes.Stop();
  std::filesystem::current_path(previous);
}

}  // namespace
