// The framework's start-up, loop, frame step, pausing, device changes and window
// messages, on a fake graphics system and a real (offscreen) window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/app_framework.h"
#include "app/clock.h"
#include "app/errors.h"
#include "app/game_app.h"
#include "app/screens.h"
#include "fake_gfx.h"
#include "platform/os/os.h"
#include "test_support.h"

namespace {

using gfx::DeviceType;
using gfx::Format;

// Lies in the range from WM_USER upwards, so it cannot be mistaken for a system message such as
// WM_PAINT or WM_CLOSE that reaches the same handler.
constexpr std::uint32_t MarkerMessage = os::WM_USER + 77;

// Records every hook; each can be made to fail.
class TestApp : public AppFramework {
 public:
  os::Result OnStartup() override { return Hook("OnStartup", failStartup); }
  os::Result OnDeviceCreated() override { return Hook("OnDeviceCreated", failCreated); }
  os::Result OnDeviceRestored() override { return Hook("OnDeviceRestored", os::kOk); }
  os::Result OnUpdate() override {
    ++updates;
    return Hook("OnUpdate", failUpdate);
  }
  os::Result OnDraw() override {
    // Optional: calling an empty std::function would throw. The callback runs before the hook is
    // logged, so anything it logs itself stands ahead of "OnDraw".
    if (onDraw) onDraw();
    return Hook("OnDraw", failDraw);
  }
  os::Result OnDeviceLost() override { return Hook("OnDeviceLost", os::kOk); }
  os::Result OnDeviceDestroyed() override { return Hook("OnDeviceDestroyed", os::kOk); }
  os::Result OnShutdown() override { return Hook("OnShutdown", os::kOk); }
  os::Result OnDeviceRecreated() override { return Hook("OnDeviceRecreated", os::kOk); }

  os::LResult HandleMessage(os::Window* window, std::uint32_t message, os::WParam wParam,
                            os::LParam lParam) override {
    // The marker is logged and then passed on like every other message, so the framework's own
    // handling stays as it is.
    if (message == MarkerMessage) fake::Log("message");
    return AppFramework::HandleMessage(window, message, wParam, lParam);
  }

  os::Result Hook(const char* name, os::Result result) {
    fake::Log(name);
    return result;
  }

  // Results the hooks hand back. A test sets one before the phase it wants to fail; the hook is
  // still logged, so the log shows where the sequence broke off.
  os::Result failStartup = os::kOk;
  os::Result failCreated = os::kOk;
  os::Result failUpdate = os::kOk;
  os::Result failDraw = os::kOk;
  int updates = 0;
  std::function<void()> onDraw;
};

// 800 x 600 is the size the framework asks for by default; an adapter without such a mode counts
// as having no usable device.
gfx::DisplayMode Mode(Format f) { return gfx::DisplayMode{800, 600, 60, f}; }

// The clock's counter, in microseconds, moved on by the tests.
std::int64_t FakeTicks = 0;
// Time moves only through this call, which lets tests compare elapsed times exactly: Advance(0.5)
// adds 500000 ticks.
void Advance(double seconds) { FakeTicks += static_cast<std::int64_t>(seconds * 1e6); }
// The frequency is one million, so a tick is a microsecond. The last function gives the same time
// in milliseconds, so both time sources agree: 100000000 ticks read as 100000 ms.
const ClockSources FakeClock{
    [](std::int64_t* frequency) {
      *frequency = 1000000;
      return true;
    },
    [] { return FakeTicks; },
    [] { return static_cast<std::uint32_t>(FakeTicks / 1000); },
};

class FrameworkTest : public ::testing::Test {
 protected:
  // Leaves the app unopened, so that a test can first change adapters, set failures or write
  // marker files.
  void SetUp() override {
    fake::CallLog().clear();
    boxes.Start();
    system = new fake::System;
    fake::AdapterSetup a;
    a.modes = {Mode(Format::X8R8G8B8)};
    system->AddAdapter(a);
    // Hands the system over once and empties nextSystem. TearDown reads that as the sign of
    // ownership: a pointer still set was never taken and must be released there.
    CreateGraphicsSystem = [] {
      fake::System* taken = nextSystem;
      nextSystem = nullptr;
      return static_cast<gfx::System*>(taken);
    };
    nextSystem = system;
    app = std::make_unique<TestApp>();
    PauseCount = 0;
    // These globals outlive a test, so each one starts them from the same values.
    FrameCounter = 0;
    FrameRateStart = 0.0f;
    DevStatsMarker = 0;
    DebugMarker = 0;
    FakeTicks = 100000000;  // 100 s
    // Has to come before Open, which starts the clock and would otherwise take its start time from
    // the real one.
    SetClockSources(&FakeClock);
  }
  void TearDown() override {
    // The window is closed while the app still exists, because the close message is handled by the
    // app's own HandleMessage.
    if (app->mainWindow != nullptr) os::SendMessage(app->mainWindow, os::WM_CLOSE, 0, 0);
    // The close sequence sets direct3d to null after releasing it, so this releases only a system
    // that no close has dealt with.
    if (app->direct3d != nullptr) app->direct3d->Release();
    if (nextSystem != nullptr) nextSystem->Release();  // never taken by the app
    nextSystem = nullptr;
    app.reset();
    test::DrainMessages();
    ActiveApp = &Application;
    CreateGraphicsSystem = gfx::OpenSystem;
    SetClockSources(nullptr);
    boxes.Stop();
  }

  // Opens in a window (dat\window.dat present) unless told otherwise.
  os::Result OpenApp(bool windowMarker = true) {
    if (windowMarker) folder.Write("dat\\window.dat", "");
    return app->Open(nullptr);
  }

  // Looks the device up on each call, because a recreation replaces it and a pointer kept from
  // before would be stale.
  fake::Device* Device() { return static_cast<fake::Device*>(app->device); }

  static inline fake::System* nextSystem = nullptr;
  test::ScratchFolder folder;
  test::MessageBoxRecorder boxes;
  fake::System* system = nullptr;
  std::unique_ptr<TestApp> app;
};

// Takes an index rather than an iterator, since the log grows between the two points and growing
// can invalidate iterators. The log must not be cleared after the index was taken.
std::vector<std::string> LogSince(std::size_t start) {
  const auto& log = fake::CallLog();
  return std::vector<std::string>(log.begin() + static_cast<long>(start), log.end());
}

TEST_F(FrameworkTest, ConstructorDefaults) {
  EXPECT_EQ(ActiveApp, app.get());
  EXPECT_STREQ(app->caption, "D3D8 Application");
  EXPECT_EQ(app->startWidth, 800u);
  EXPECT_EQ(app->startHeight, 600u);
  EXPECT_EQ(app->depthBitsWanted, 16u);
  EXPECT_EQ(app->stencilBitsWanted, 0u);
  EXPECT_EQ(app->wantDepthBuffer, 0);
  EXPECT_EQ(app->deviceCursorInFullscreen, 0);
  EXPECT_EQ(app->active, 0);
  EXPECT_EQ(app->readyToDraw, 0);
  EXPECT_STREQ(app->statsLine, "");
  EXPECT_EQ(app->direct3d, nullptr);
  EXPECT_EQ(app->mainWindow, nullptr);
}

TEST_F(FrameworkTest, OpenInAWindowRunsItsStepsInOrder) {
  folder.Write("dat\\debug.dat", "");
  ASSERT_EQ(OpenApp(), 0);
  EXPECT_EQ(LogSince(0), (std::vector<std::string>{"OnStartup", "CreateDevice HAL",
                                                    "OnDeviceCreated", "OnDeviceRestored"}));
  ASSERT_NE(app->mainWindow, nullptr);
  EXPECT_EQ(app->focusWindow, app->mainWindow);
  // This saved style is the one put back when the program returns from full screen.
  EXPECT_EQ(app->savedWindowStyle, os::GetWindowStyle(app->mainWindow));
  const os::Rect client = app->savedClientRect;
  EXPECT_EQ(client.right - client.left, 800);
  EXPECT_EQ(client.bottom - client.top, 600);
  EXPECT_EQ(app->windowed, 1);
  EXPECT_EQ(app->active, 1);
  EXPECT_EQ(app->readyToDraw, 1);
  EXPECT_EQ(DebugMarker, 1);
  EXPECT_EQ(DevStatsMarker, 0);
  // The device: windowed back buffer of the client size, behaviour with the
  // multithreaded flag added.
  EXPECT_TRUE(Device()->present.windowed);
  EXPECT_EQ(Device()->present.backBufferWidth, 800u);
  EXPECT_EQ(Device()->present.backBufferHeight, 600u);
  EXPECT_EQ(Device()->present.backBufferCount, 2u);
  EXPECT_EQ(Device()->present.swapEffect, gfx::SwapEffect::Discard);
  EXPECT_EQ(system->lastBehaviour, 0x50u | gfx::CreateMultithreaded);
  EXPECT_EQ(app->backBuffer.width, 800u);
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(FrameworkTest, OpenWithoutTheWindowMarkerSwitchesToFullScreen) {
  ASSERT_EQ(OpenApp(false), 0);
  EXPECT_EQ(app->windowed, 0);
  // The device is always created for the window first; full screen is reached by one reset of that
  // same device.
  EXPECT_EQ(Device()->resets, 1);
  EXPECT_FALSE(Device()->present.windowed);
  // The start-up switch keeps the windowed creation's count and swap effect.
  EXPECT_EQ(Device()->present.backBufferCount, 2u);
  EXPECT_EQ(Device()->present.swapEffect, gfx::SwapEffect::Discard);
  EXPECT_EQ(os::GetWindowStyle(app->mainWindow), WindowStyleFullscreen);
  EXPECT_EQ(app->readyToDraw, 1);
}

TEST_F(FrameworkTest, NoUsableModeShowsOneBoxAndOpensNoWindow) {
  // Replaces the only mode by one of a size the framework does not ask for, which leaves the
  // adapter with nothing to offer.
  system->adapters[0].modes = {gfx::DisplayMode{1024, 768, 60, Format::X8R8G8B8}};
  EXPECT_EQ(OpenApp(), AppErrorNoCompatibleDevice);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0],
            "Could not find any compatible Direct3D\ndevices.\n\nThis sample will now exit.");
  EXPECT_EQ(boxes.icons[0], test::BoxIcon::Error);
  EXPECT_EQ(app->mainWindow, nullptr);
  EXPECT_EQ(app->direct3d, nullptr);
  // Not even OnStartup has run: the search for a device comes before the hooks and the window.
  EXPECT_EQ(LogSince(0), std::vector<std::string>{"SystemReleased"});
}

TEST_F(FrameworkTest, FailingStartupClosesThroughTheCloseSequenceWithoutADevice) {
  app->failStartup = os::kFail;
  EXPECT_EQ(OpenApp(), os::kFail);
  // No device existed, so neither OnDeviceLost nor OnDeviceDestroyed is called; the system is
  // still released, and before OnShutdown.
  EXPECT_EQ(LogSince(0), (std::vector<std::string>{"OnStartup", "SystemReleased", "OnShutdown"}));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Generic application error. Enable\ndebug output for detailed "
                            "information.\n\nThis sample will now exit.");
  EXPECT_EQ(app->mainWindow, nullptr);
  EXPECT_EQ(ScreenReady, 0);
}

TEST_F(FrameworkTest, HardwareCreationFailureFallsBackToTheReferenceDevice) {
  // Only HAL creation fails. The framework moves on to device 1 of the same adapter, and the box
  // is a warning rather than an error because Open still succeeds.
  system->createFailureHal = os::kOutOfMemory;
  ASSERT_EQ(OpenApp(), 0);
  EXPECT_EQ(system->lastType, DeviceType::Ref);
  EXPECT_EQ(app->adapters[0].currentDevice, 1u);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Not enough memory.\n\nSwitching to the reference rasterizer,\na "
                            "software device that implements the entire\nDirect3D feature set, "
                            "but runs very slowly.");
  EXPECT_EQ(boxes.icons[0], test::BoxIcon::Warning);
}

TEST_F(FrameworkTest, FailingCreationHookReleasesTheDeviceBeforeTheFallBack) {
  // Here the HAL device itself is created and the hook after it fails; the reference device is
  // then refused as well, so Open returns the second error and not kFail.
  app->failCreated = os::kFail;
  system->createFailureRef = gfx::kNotAvailable;
  EXPECT_EQ(OpenApp(), gfx::kNotAvailable);
  // OnDeviceLost and OnDeviceDestroyed run even though OnDeviceCreated failed, so an override of
  // them must cope with resources that were only partly created.
  EXPECT_EQ(LogSince(0),
            (std::vector<std::string>{"OnStartup", "CreateDevice HAL", "OnDeviceCreated",
                                      "OnDeviceLost", "OnDeviceDestroyed", "DeviceReleased",
                                      "CreateDevice REF", "SystemReleased", "OnShutdown"}));
  EXPECT_EQ(boxes.texts.size(), 2u);  // the reference warning, then the fatal box
  EXPECT_EQ(fake::Device::live, 0);
}

TEST_F(FrameworkTest, FrameStepRunsUpdateDrawAndPresent) {
  ASSERT_EQ(OpenApp(), 0);  // starts the clock
  // Marks the end of the start-up entries, so that only those of the step are compared.
  const std::size_t start = fake::CallLog().size();
  Advance(0.02);
  ASSERT_EQ(app->StepFrame(), 0);
  EXPECT_EQ(LogSince(start), (std::vector<std::string>{"OnUpdate", "OnDraw", "Present"}));
  EXPECT_FLOAT_EQ(app->frameSeconds, 0.02f);
  EXPECT_FLOAT_EQ(app->appSeconds, 0.02f);
  // The first rate is measured against a start of 0, not against the clock's start.
  EXPECT_NEAR(app->framesPerSecond, 1.0 / 100.02, 1e-6);
  EXPECT_STREQ(app->statsLine, "");
  Advance(0.5);
  ASSERT_EQ(app->StepFrame(), 0);
  // appSeconds adds up over the steps, 0.02 + 0.5, while frameSeconds holds the length of one
  // step.
  EXPECT_FLOAT_EQ(app->appSeconds, 0.52f);
}

TEST_F(FrameworkTest, FrameStepSkipsWithoutElapsedTimeAndWhileLost) {
  ASSERT_EQ(OpenApp(), 0);
  Advance(0.02);
  ASSERT_EQ(app->StepFrame(), 0);
  // Two reads of the same time: no update, no draw, no present.
  std::size_t start = fake::CallLog().size();
  EXPECT_EQ(app->StepFrame(), 0);
  EXPECT_TRUE(LogSince(start).empty());
  // Gives the next step some elapsed time, so that its empty log can only come from the lost
  // device and not from a clock standing still.
  Advance(0.02);

  Device()->cooperativeLevel = gfx::kDeviceLost;
  start = fake::CallLog().size();
  // A lost device is a state to wait out, so the step reports success and does nothing. Other
  // errors, such as the internal one below, are returned and end the loop.
  EXPECT_EQ(app->StepFrame(), 0);
  EXPECT_TRUE(LogSince(start).empty());

  Device()->cooperativeLevel = gfx::kDriverInternalError;
  EXPECT_EQ(app->StepFrame(), gfx::kDriverInternalError);
}

TEST_F(FrameworkTest, DeviceNotResetIsResetWithTheDesktopFormatAgain) {
  ASSERT_EQ(OpenApp(), 0);
  // The desktop changes its format after the device was created. A windowed back buffer has to
  // follow it, so the step must read the desktop mode again before it resets and also store it.
  system->adapters[0].desktop.format = Format::R5G6B5;
  Device()->cooperativeLevel = gfx::kDeviceNotReset;
  const std::size_t start = fake::CallLog().size();
  // The clock has not moved since Open, yet the reset takes place: a step without elapsed time
  // still looks after the device. Nothing is updated or drawn in it.
  EXPECT_EQ(app->StepFrame(), 0);
  EXPECT_EQ(LogSince(start),
            (std::vector<std::string>{"OnDeviceLost", "Reset", "OnDeviceRestored"}));
  EXPECT_EQ(Device()->present.backBufferFormat, Format::R5G6B5);
  EXPECT_EQ(app->adapters[0].desktopMode.format, Format::R5G6B5);

  Device()->cooperativeLevel = gfx::kDeviceNotReset;
  // A refused reset is handed back as the result of the step.
  Device()->resetResult = gfx::kInvalidCall;
  EXPECT_EQ(app->StepFrame(), gfx::kInvalidCall);
}

TEST_F(FrameworkTest, StatisticsLineIsComposedOnlyWithTheDevMarker) {
  ASSERT_EQ(OpenApp(), 0);
  Advance(0.02);
  ASSERT_EQ(app->StepFrame(), 0);
  EXPECT_STREQ(app->statsLine, "");  // measured, but not composed

  DevStatsMarker = 1;
  MouseX = 12;
  MouseY = -3;
  FrameFactor = 1.5f;
  GameClock = 2.5f;
  // The step above began a new measurement. These three reach 0.25, 0.5 and 0.75 s since then, all
  // short of the full second after which the line is composed.
  for (int i = 0; i < 3; ++i) {
    Advance(0.25);
    ASSERT_EQ(app->StepFrame(), 0);
  }
  // Within the second the line keeps its text.
  EXPECT_STREQ(app->statsLine, "");
  Advance(0.5);
  ASSERT_EQ(app->StepFrame(), 0);  // 4 frames in 1.25 s
  // The fourth step brings the interval to 0.75 + 0.5 = 1.25 s, and 4 / 1.25 = 3.20.
  EXPECT_STREQ(app->statsLine, "3.20 fps 12 -3 am 1.50, Objects:0 Polys:0 T:2.500000");
  // SetUp does not reset these globals, so the test puts them back itself.
  FrameFactor = 1.0f;
  GameClock = 0.0f;
  MouseX = MouseY = 0;
}

TEST_F(FrameworkTest, PauseNestsAndStopsTheClock) {
  ASSERT_EQ(OpenApp(), 0);
  Advance(1.0);
  app->SetPaused(true);
  app->SetPaused(true);
  EXPECT_EQ(PauseCount, 2);
  EXPECT_EQ(app->readyToDraw, 0);
  Advance(5.0);
  // A stopped clock reports 0 here, although one second had passed before the pause and nobody had
  // asked for it.
  EXPECT_EQ(HandleClockRequest(ClockSinceLast), 0.0);
  app->SetPaused(false);
  EXPECT_EQ(PauseCount, 1);
  // One pause is still open, so drawing stays off and the clock stays stopped; only the release
  // that brings the count to 0 starts both again.
  EXPECT_EQ(app->readyToDraw, 0);
  Advance(5.0);
  app->SetPaused(false);
  EXPECT_EQ(PauseCount, 0);
  EXPECT_EQ(app->readyToDraw, 1);
  Advance(0.5);
  EXPECT_DOUBLE_EQ(HandleClockRequest(ClockSinceLast), 0.5);
  // The ten paused seconds are not application time.
  EXPECT_DOUBLE_EQ(HandleClockRequest(ClockSinceStart), 1.5);
}

TEST_F(FrameworkTest, LoopRunsOneMessageOrOneFramePerPass) {
  ASSERT_EQ(OpenApp(), 0);
  // Without this the first pass would find no elapsed time and skip its frame. The callback moves
  // the clock for the same reason, once for each following frame.
  Advance(0.02);
  int frames = 0;
  app->onDraw = [&] {
    Advance(0.02);
    ++frames;
    if (frames < 4) {
      // Two messages per frame tell the loop's order apart: the queue is emptied one message per
      // pass before the next frame, so both come ahead of the next OnDraw. A frame after every
      // message would separate them.
      os::PostMessage(app->mainWindow, MarkerMessage, 0, 0);
      os::PostMessage(app->mainWindow, MarkerMessage, 0, 0);
    } else {
      os::PostMessage(app->mainWindow, os::WM_CLOSE, 0, 0);
    }
  };
  const std::size_t start = fake::CallLog().size();
  EXPECT_EQ(app->RunLoop(), 0);
  std::vector<std::string> sequence;
  // Drops the update, present and closing entries, which would only hide the order being tested.
  for (const std::string& entry : LogSince(start)) {
    if (entry == "OnDraw" || entry == "message") sequence.push_back(entry);
  }
  EXPECT_EQ(sequence, (std::vector<std::string>{"OnDraw", "message", "message", "OnDraw",
                                                "message", "message", "OnDraw", "message",
                                                "message", "OnDraw"}));
}

// Background work held through the start-up waits until the first frame has been shown.
TEST_F(FrameworkTest, HeldBackgroundWorkRunsOnceTheFirstFrameIsShown) {
  ASSERT_EQ(OpenApp(), 0);
  Advance(0.02);
  os::HoldBackgroundWork();
  // Written by the worker thread and read by this one, hence atomic.
  std::atomic<bool> ran{false};
  os::Worker held([&ran] { ran = true; }, nullptr, os::Worker::Priority::Background);
  // Starts as true, the failing value, so the test cannot pass if the first frame never comes.
  bool ranBeforeTheFirstFrameEnded = true;
  int frames = 0;
  app->onDraw = [&] {
    Advance(0.02);
    if (++frames == 1) {
      // Gives a worker that was let go too early enough time to run and be noticed while the first
      // frame is still being drawn.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ranBeforeTheFirstFrameEnded = ran;
    } else {
      os::PostMessage(app->mainWindow, os::WM_CLOSE, 0, 0);
    }
  };
  EXPECT_EQ(app->RunLoop(), 0);
  // The worker may start some time after its release, so the test waits, but for 5 s at most: one
  // that is never released fails the test instead of hanging it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!ran && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(ranBeforeTheFirstFrameEnded);
  EXPECT_TRUE(ran);
  // Ends the hold here too, so that a loop that failed to do so cannot leave it on for later
  // tests.
  os::ReleaseBackgroundWork();
}

TEST_F(FrameworkTest, FailingFrameClosesTheProgramWithoutABox) {
  ASSERT_EQ(OpenApp(), 0);
  Advance(0.02);
  app->failUpdate = os::kFail;
  // A failing frame ends the program through the ordinary close sequence, so the loop still
  // returns 0 and OnShutdown is the last entry.
  EXPECT_EQ(app->RunLoop(), 0);
  EXPECT_EQ(app->mainWindow, nullptr);
  EXPECT_EQ(app->device, nullptr);
  EXPECT_TRUE(boxes.texts.empty());
  EXPECT_EQ(fake::CallLog().back(), "OnShutdown");
}

TEST_F(FrameworkTest, SwitchFromFullScreenOnANonWindowedDeviceMovesToAnotherAdapter) {
  fake::AdapterSetup second;
  second.description = "second";
  second.modes = {Mode(Format::X8R8G8B8)};
  system->AddAdapter(second);
  ASSERT_EQ(OpenApp(), 0);
  // Make the current device full screen only.
  ASSERT_EQ(app->SwitchFullscreen(), 0);
  // Both devices of the first adapter have to be ruled out. With the reference device still able
  // to use a window, the switch would settle on that one and stay on adapter 0.
  app->adapters[0].devices[0].canWindow = 0;
  app->adapters[0].devices[1].canWindow = 0;
  const std::size_t start = fake::CallLog().size();
  ASSERT_EQ(app->SwitchFullscreen(), 0);
  EXPECT_EQ(app->currentAdapter, 1u);
  EXPECT_EQ(app->windowed, 1);
  EXPECT_EQ(LogSince(start),
            (std::vector<std::string>{"OnDeviceLost", "OnDeviceDestroyed", "DeviceReleased",
                                      "CreateDevice HAL", "OnDeviceCreated", "OnDeviceRestored",
                                      "OnDeviceRecreated"}));
  EXPECT_EQ(app->readyToDraw, 1);
}

TEST_F(FrameworkTest, WindowStyleChangesBeforeTheReset) {
  ASSERT_EQ(OpenApp(), 0);
  ASSERT_EQ(app->SwitchFullscreen(), 0);
  // The fake notes the window style at the moment of Reset, which shows that the style was changed
  // before and not after it.
  EXPECT_EQ(Device()->lastStyleAtReset, WindowStyleFullscreen);
  ASSERT_EQ(app->SwitchFullscreen(), 0);
  EXPECT_EQ(Device()->lastStyleAtReset, app->savedWindowStyle);
  EXPECT_TRUE(Device()->present.windowed);
  EXPECT_EQ(Device()->present.backBufferWidth, 800u);
}

TEST_F(FrameworkTest, FailedResetToFullScreenIsAFailureAndAltEnterReportsIt) {
  ASSERT_EQ(OpenApp(), 0);
  Device()->resetResult = gfx::kInvalidCall;
  // Sent through the window like the key command, because the box and the closing belong to the
  // command's handler and not to SwitchFullscreen itself.
  os::SendMessage(app->mainWindow, os::WM_COMMAND, AppCommandToggleFullscreen, 0);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Could not reset the Direct3D device.\n\nThis sample will now exit.");
  EXPECT_EQ(app->mainWindow, nullptr);  // the fatal box closed the program
  EXPECT_EQ(app->failureShown, 1) << "the program must end with a failure code";
}

TEST_F(FrameworkTest, FailedResetBackToAWindowRecreatesTheDevice) {
  ASSERT_EQ(OpenApp(false), 0);
  Device()->resetResult = gfx::kInvalidCall;
  ASSERT_EQ(app->SwitchFullscreen(), 0);
  EXPECT_EQ(app->windowed, 1);
  // On the way back to a window a refused reset is no fatal error: the framework builds a second
  // device. Device() now returns that one, to which the failure set above does not apply.
  EXPECT_EQ(system->devicesCreated, 2);
  EXPECT_TRUE(Device()->present.windowed);
  EXPECT_EQ(app->readyToDraw, 1);
}

TEST_F(FrameworkTest, LeftoverReferencesOnRecreationAreFatal) {
  ASSERT_EQ(OpenApp(false), 0);
  app->adapters[0].devices[0].canWindow = 0;  // the reference device is the one left
  // Falling back to the reference device releases the current one, which then reports two
  // references left; the recreation stops there with its own error code.
  Device()->extraRefsOnRelease = 2;
  EXPECT_EQ(app->FallBackToWindow(), AppErrorReferenceCount);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].rfind("A D3D object has a non-zero reference\ncount", 0), 0u);
}

TEST_F(FrameworkTest, AcceleratorCommandsNeedAnActiveReadyWindow) {
  ASSERT_EQ(OpenApp(), 0);
  // Minimising clears active. Both commands must then do nothing: no reset, no change of mode, and
  // no pause left behind by a dialog.
  os::SendMessage(app->mainWindow, os::WM_SIZE, os::SIZE_MINIMIZED, 0);
  EXPECT_EQ(app->active, 0);
  const int resets = Device()->resets;
  os::SendMessage(app->mainWindow, os::WM_COMMAND, AppCommandToggleFullscreen, 0);
  os::SendMessage(app->mainWindow, os::WM_COMMAND, AppCommandChooseDevice, 0);
  EXPECT_EQ(Device()->resets, resets);
  EXPECT_EQ(app->windowed, 1);
  EXPECT_EQ(PauseCount, 0);
  // A size type of 0 is SIZE_RESTORED, which makes the window active again.
  os::SendMessage(app->mainWindow, os::WM_SIZE, 0, 0);
  EXPECT_EQ(app->active, 1);
}

TEST_F(FrameworkTest, FullScreenDropsSystemCommandsAndIsAllClientArea) {
  ASSERT_EQ(OpenApp(false), 0);
  for (os::WParam command : {os::SC_SIZE, os::SC_MOVE, os::SC_MAXIMIZE, os::SC_KEYMENU,
                             os::SC_MONITORPOWER}) {
    // The answer 1 means that the framework has dealt with the command. Passed on to the default
    // handling, it could move or resize the window or open its menu in full screen.
    EXPECT_EQ(os::SendMessage(app->mainWindow, os::WM_SYSCOMMAND, command, 0), 1) << command;
  }
  EXPECT_EQ(os::SendMessage(app->mainWindow, os::WM_NCHITTEST, 0, 0), os::HTCLIENT);
  EXPECT_EQ(os::SendMessage(app->mainWindow, os::WM_SETCURSOR, 0, 0), 1);
  // For a suspend query 1 is the answer that grants it.
  EXPECT_EQ(os::SendMessage(app->mainWindow, os::WM_POWERBROADCAST, os::PBT_APMQUERYSUSPEND, 0),
            1);
}

TEST_F(FrameworkTest, MoveWithoutResizeKeepsTheDeviceAndStopsTheClock) {
  ASSERT_EQ(OpenApp(), 0);
  os::SendMessage(app->mainWindow, os::WM_ENTERSIZEMOVE, 0, 0);
  Advance(2.0);
  EXPECT_EQ(HandleClockRequest(ClockSinceLast), 0.0);
  os::SendMessage(app->mainWindow, os::WM_EXITSIZEMOVE, 0, 0);
  // The end of the drag compares the client size with the old one; it has not changed, so the
  // device is left alone and only the pause ends.
  EXPECT_EQ(Device()->resets, 0);
  EXPECT_EQ(app->readyToDraw, 1);
}

TEST_F(FrameworkTest, ResizedWindowResetsWithTheNewClientSize) {
  ASSERT_EQ(OpenApp(), 0);
  os::Rect outer = os::GetWindowRect(app->mainWindow);
  outer.right += 40;
  outer.bottom += 20;
  // The size changes before the drag messages are sent, and the count of one below shows that the
  // reset belongs to the end of the drag alone.
  os::PlaceWindow(app->mainWindow, outer, true);
  os::SendMessage(app->mainWindow, os::WM_ENTERSIZEMOVE, 0, 0);
  os::SendMessage(app->mainWindow, os::WM_EXITSIZEMOVE, 0, 0);
  const os::Rect client = os::GetClientRect(app->mainWindow);
  // A desktop that refuses the new size would make the remaining checks meaningless, so the test
  // stops here with a message of its own.
  ASSERT_NE(client.right, 800) << "the window could not be resized here";
  EXPECT_EQ(Device()->resets, 1);
  EXPECT_EQ(Device()->present.backBufferWidth, static_cast<std::uint32_t>(client.right));
  EXPECT_EQ(Device()->present.backBufferHeight, static_cast<std::uint32_t>(client.bottom));
  EXPECT_EQ(app->backBuffer.width, static_cast<std::uint32_t>(client.right));
  EXPECT_EQ(app->readyToDraw, 1);
}

TEST_F(FrameworkTest, CloseSequenceReleasesEverythingAndQuits) {
  ASSERT_EQ(OpenApp(), 0);
  // Set by hand, so that finding 0 afterwards proves that the close sequence cleared it.
  ScreenReady = 1;
  const std::size_t start = fake::CallLog().size();
  EXPECT_EQ(os::SendMessage(app->mainWindow, os::WM_COMMAND, AppCommandExit, 0), 0);
  EXPECT_EQ(ScreenReady, 0);
  // Resources go in the reverse order of their creation: what the hooks hold, then the device,
  // then the system. OnShutdown comes last, when no device is left to use.
  EXPECT_EQ(LogSince(start),
            (std::vector<std::string>{"OnDeviceLost", "OnDeviceDestroyed", "DeviceReleased",
                                      "SystemReleased", "OnShutdown"}));
  EXPECT_EQ(app->active, 0);
  EXPECT_EQ(app->device, nullptr);
  EXPECT_EQ(app->direct3d, nullptr);
  EXPECT_TRUE(test::QuitPosted());
}

}  // namespace
