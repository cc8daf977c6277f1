// The Select Device dialog through the scripted dialog driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_framework.h"
#include "app/game_app.h"
#include "app/screens.h"
#include "fake_gfx.h"
#include "platform/os/os.h"
#include "resources/resources.h"
#include "test_support.h"

namespace {

using gfx::DeviceType;
using gfx::Format;

// Every hook writes its own name to the log that the fake graphics system also writes to, so a
// test can compare a device change as one ordered list of strings. The hooks return 0, so none of
// them makes a change fail.
class DialogTestApp : public AppFramework {
 public:
  os::Result OnDeviceCreated() override { return Log("OnDeviceCreated"); }
  os::Result OnDeviceRestored() override { return Log("OnDeviceRestored"); }
  os::Result OnDeviceLost() override { return Log("OnDeviceLost"); }
  os::Result OnDeviceDestroyed() override { return Log("OnDeviceDestroyed"); }
  os::Result OnDeviceRecreated() override { return Log("OnDeviceRecreated"); }
  os::Result Log(const char* name) {
    // The qualifier matters: a plain Log here would find this member first and call itself without
    // end.
    fake::Log(name);
    return 0;
  }
};

std::vector<std::string> ComboTexts(os::Window* dialog, int id) {
  std::vector<std::string> texts;
  for (int i = 0; i < os::ComboCount(dialog, id); ++i) texts.push_back(os::ComboText(dialog, id, i));
  return texts;
}

class DeviceDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::CallLog().clear();
    boxes.Start();
    system = new fake::System;
    fake::AdapterSetup first;
    first.description = "First card";
    // The 32-bit mode is put in first on purpose: the dialog is expected to list the 16-bit one
    // before it, so in these tests mode 0 is 16-bit and mode 1 is 32-bit.
    first.modes = {{800, 600, 60, Format::X8R8G8B8}, {800, 600, 60, Format::R5G6B5}};
    system->AddAdapter(first);
    fake::AdapterSetup second;
    second.description = "Second card";
    second.modes = {{800, 600, 60, Format::X8R8G8B8}};
    system->AddAdapter(second);
    nextSystem = system;
    // The lambda captures nothing and so cannot reach the member system; the static nextSystem
    // carries the pointer to it.
    CreateGraphicsSystem = [] { return static_cast<gfx::System*>(nextSystem); };
    // The marker file must exist before Open, which otherwise ends its start-up in full screen;
    // the dialog tests count on starting in a window.
    folder.Write("dat\\window.dat", "");
    app = std::make_unique<DialogTestApp>();
    // PauseCount is a global, and the last test of this suite ends with it at 1.
    PauseCount = 0;
    ASSERT_EQ(app->Open(nullptr), 0);
    // Drops the entries of the start-up, so that an empty log later means that the dialog touched
    // no device.
    fake::CallLog().clear();
  }
  void TearDown() override {
    os::SetDialogScript(nullptr);
    // A fatal error has already closed the window and set the pointer to null; only a window that
    // is still there is closed.
    if (app->mainWindow != nullptr) os::SendMessage(app->mainWindow, os::WM_CLOSE, 0, 0);
    app.reset();
    test::DrainMessages();
    // The constructor of the test app made ActiveApp point to itself, so the pointer must go back
    // to the global Application once that object is gone.
    ActiveApp = &Application;
    CreateGraphicsSystem = gfx::OpenSystem;
    PauseCount = 0;
    boxes.Stop();
  }

  // Runs the dialog as Ctrl+F2 does, with the given script.
  void RunDialog(os::DialogScript script) {
    os::SetDialogScript(std::move(script));
    // The message is sent, not posted, so the dialog has opened, run its script and closed when
    // this returns. Scripts may therefore capture the test's locals by reference.
    os::SendMessage(app->mainWindow, os::WM_COMMAND, AppCommandChooseDevice, 0);
    os::SetDialogScript(nullptr);
  }

  static inline fake::System* nextSystem = nullptr;
  test::ScratchFolder folder;
  test::MessageBoxRecorder boxes;
  fake::System* system = nullptr;
  std::unique_ptr<DialogTestApp> app;
};

TEST_F(DeviceDialogTest, OpensPausedWithTheCurrentChoice) {
  // Neither -1 is an expected value, so a script that never ran shows up as a failure below.
  int pauseInside = -1;
  std::int32_t readyInside = -1;
  RunDialog([&](os::DialogSession& s) {
    pauseInside = PauseCount;
    readyInside = app->readyToDraw;
    os::Window* d = s.window();
    EXPECT_EQ(ComboTexts(d, DialogAdapterList),
              (std::vector<std::string>{"First card", "Second card"}));
    EXPECT_EQ(ComboTexts(d, DialogDeviceList), (std::vector<std::string>{"HAL", "REF"}));
    EXPECT_EQ(ComboTexts(d, DialogModeList),
              (std::vector<std::string>{"800 x 600 x 16", "800 x 600 x 32"}));
    EXPECT_EQ(os::ComboGetSelection(d, DialogAdapterList), 0);
    EXPECT_EQ(os::ComboGetSelection(d, DialogDeviceList), 0);
    EXPECT_TRUE(os::GetCheck(d, DialogWindowRadio));
    EXPECT_FALSE(os::GetCheck(d, DialogFullscreenRadio));
    EXPECT_TRUE(os::IsControlEnabled(d, DialogWindowRadio));
    // The mode list belongs to full screen; it is disabled for as long as the window radio is the
    // checked one.
    EXPECT_FALSE(os::IsControlEnabled(d, DialogModeList));
    EXPECT_EQ(ComboTexts(d, DialogMultisampleList), std::vector<std::string>{"none"});
    EXPECT_FALSE(os::IsControlEnabled(d, DialogMultisampleList));
    s.Cancel();
  });
  EXPECT_EQ(pauseInside, 1);
  EXPECT_EQ(readyInside, 0);
  // Cancelling is no failure: the framework resumes.
  EXPECT_EQ(PauseCount, 0);
  // Pausing and resuming alone call none of the device hooks.
  EXPECT_TRUE(fake::CallLog().empty());
}

// Round 0 presses OK with nothing changed, round 1 picks the second adapter and cancels. The log
// is not cleared in between, so the checks at the end cover both rounds; the one device counted is
// the one Open created.
TEST_F(DeviceDialogTest, OkWithoutAChangeAndCancelKeepTheDevice) {
  for (int round = 0; round < 2; ++round) {
    RunDialog([&](os::DialogSession& s) {
      if (round == 0) {
        s.Click(os::IDOK);
      } else {
        s.Choose(DialogAdapterList, 1);
        s.Cancel();
      }
    });
  }
  EXPECT_EQ(system->devicesCreated, 1);
  EXPECT_EQ(app->currentAdapter, 0u);
  EXPECT_TRUE(fake::CallLog().empty());
}

TEST_F(DeviceDialogTest, FullScreenProgramSwitchesToItsWindowFirst) {
  // The switch adds its own entries to the log, which is why the script clears it before it looks
  // for the single Present.
  ASSERT_EQ(app->SwitchFullscreen(), 0);
  ASSERT_EQ(app->windowed, 0);
  bool windowedInside = false;
  std::int32_t readyInside = -1;
  bool repainted = false;
  RunDialog([&](os::DialogSession& s) {
    windowedInside = app->windowed != 0;
    readyInside = app->readyToDraw;
    // The window it switched to is exposed behind the dialog: it shows the last frame again.
    fake::CallLog().clear();
    // A paint message presents the frame already drawn even though readyToDraw is 0; no update or
    // draw hook may run.
    os::SendMessage(app->mainWindow, os::WM_PAINT, 0, 0);
    repainted = fake::CallLog() == std::vector<std::string>{"Present"};
    s.Cancel();
  });
  EXPECT_TRUE(windowedInside);
  EXPECT_EQ(readyInside, 0) << "the dialog runs paused after the switch too";
  EXPECT_TRUE(repainted);
  EXPECT_EQ(app->windowed, 1);
  EXPECT_EQ(system->devicesCreated, 1);
}

TEST_F(DeviceDialogTest, AnotherAdapterBringsItsOwnCurrentChoice) {
  // Stores a choice in the second adapter before the dialog opens: device 1, the REF one, in full
  // screen. Choosing that adapter must show these stored values, not carry over HAL and window
  // from the first.
  app->adapters[1].currentDevice = 1;
  app->adapters[1].devices[1].windowed = 0;
  RunDialog([&](os::DialogSession& s) {
    os::Window* d = s.window();
    s.Choose(DialogAdapterList, 1);
    EXPECT_EQ(os::ComboGetSelection(d, DialogDeviceList), 1);
    EXPECT_EQ(ComboTexts(d, DialogModeList), std::vector<std::string>{"800 x 600 x 32"});
    EXPECT_FALSE(os::GetCheck(d, DialogWindowRadio));
    EXPECT_TRUE(os::GetCheck(d, DialogFullscreenRadio));
    EXPECT_TRUE(os::IsControlEnabled(d, DialogModeList));
    s.Click(os::IDOK);
  });
  EXPECT_EQ(app->currentAdapter, 1u);
  EXPECT_EQ(app->windowed, 0);
  EXPECT_EQ(system->lastType, DeviceType::Ref);
  EXPECT_FALSE(system->lastDevice->present.windowed);
  // Another adapter needs another device, so the old one is lost, destroyed and released before
  // the new one is created. OnDeviceRecreated comes last, after the restore.
  EXPECT_EQ(fake::CallLog(),
            (std::vector<std::string>{"OnDeviceLost", "OnDeviceDestroyed", "DeviceReleased",
                                      "CreateDevice REF", "OnDeviceCreated", "OnDeviceRestored",
                                      "OnDeviceRecreated"}));
  EXPECT_EQ(PauseCount, 0);
  EXPECT_EQ(app->readyToDraw, 1);
}

TEST_F(DeviceDialogTest, FullScreenWithAChosenModeRecreatesTheDevice) {
  RunDialog([&](os::DialogSession& s) {
    os::Window* d = s.window();
    s.Click(DialogFullscreenRadio);
    EXPECT_TRUE(os::IsControlEnabled(d, DialogModeList));
    // Entry 1 is the 32-bit mode, hence X8R8G8B8 below; the 16-bit entry 0 would have given
    // R5G6B5.
    s.Choose(DialogModeList, 1);
    s.Click(os::IDOK);
  });
  EXPECT_EQ(app->windowed, 0);
  EXPECT_EQ(app->adapters[0].devices[0].currentMode, 1u);
  // One device from Open and one from the dialog: accepting a new mode builds a new device even
  // though adapter and device type stay the same.
  ASSERT_EQ(system->devicesCreated, 2);
  const gfx::PresentSettings& p = system->lastDevice->present;
  EXPECT_FALSE(p.windowed);
  EXPECT_EQ(p.backBufferFormat, Format::X8R8G8B8);
  EXPECT_EQ(p.backBufferCount, 1u);
  EXPECT_EQ(p.swapEffect, gfx::SwapEffect::Flip);
  EXPECT_EQ(p.presentationInterval, gfx::PresentIntervalOne);
}

TEST_F(DeviceDialogTest, StereoRadioChoosesFullScreen) {
  RunDialog([&](os::DialogSession& s) {
    s.Click(DialogStereoRadio);
    EXPECT_TRUE(os::GetCheck(s.window(), DialogFullscreenRadio));
    EXPECT_FALSE(os::GetCheck(s.window(), DialogWindowRadio));
    s.Cancel();
  });
}

TEST_F(DeviceDialogTest, DeviceThatCannotWindowDisablesTheWindowButton) {
  // Both fields are set together, because a device that cannot run in a window must not have a
  // window as its stored choice.
  app->adapters[0].devices[1].canWindow = 0;
  app->adapters[0].devices[1].windowed = 0;
  RunDialog([&](os::DialogSession& s) {
    s.Choose(DialogDeviceList, 1);
    EXPECT_FALSE(os::IsControlEnabled(s.window(), DialogWindowRadio));
    EXPECT_TRUE(os::GetCheck(s.window(), DialogFullscreenRadio));
    // Going back to the HAL device enables the button again, so the state follows each selection
    // and is not fixed when the dialog opens.
    s.Choose(DialogDeviceList, 0);
    EXPECT_TRUE(os::IsControlEnabled(s.window(), DialogWindowRadio));
    s.Cancel();
  });
}

TEST_F(DeviceDialogTest, LeftoverReferencesAfterTheDialogAreFatal) {
  // Makes the release of the old device report one reference left over, as if a resource had not
  // been freed. Choosing the other device then forces that release.
  static_cast<fake::Device*>(app->device)->extraRefsOnRelease = 1;
  RunDialog([&](os::DialogSession& s) {
    s.Choose(DialogDeviceList, 1);
    s.Click(os::IDOK);
  });
  ASSERT_EQ(boxes.texts.size(), 1u);
  // With a start position of 0, rfind can match only at the beginning, so this compares the prefix
  // and leaves the rest of the text open.
  EXPECT_EQ(boxes.texts[0].rfind("A D3D object has a non-zero reference", 0), 0u);
  EXPECT_EQ(app->mainWindow, nullptr);
  EXPECT_EQ(PauseCount, 1);  // the failed change never resumed
}

}  // namespace
