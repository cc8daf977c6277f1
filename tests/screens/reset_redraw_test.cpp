// Every screen survives a device reset and a new device: the whole program runs on the
// offscreen device in a window, and a frame read back before Alt+Enter twice (with an
// activation in full screen between), before a forced loss and the restore, or before each
// change of the device dialog (full screen, another device in full screen, a window again)
// must equal the frame after it; the buttons still act afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/clock.h"
#include "app/game_app.h"
#include "app/screens.h"
#include "app/text_table.h"
#include "game/credits.h"
#include "game/game_screen.h"
#include "game/main_menu.h"
#include "game/options_screen.h"
#include "media/mesh_object.h"
#include "overlay/fade.h"
#include "overlay/slots.h"
#include "overlay/sprite.h"
#include "platform/gfx/gfx.h"
#include "platform/os/os.h"
#include "resources/resources.h"
#include "scene/logo_screen.h"
#include "scene/shadow_volume.h"

namespace {

constexpr std::int32_t kStart = 70, kOptions = 72, kQuit = 74;
constexpr std::int32_t kOptionsAccept = 220;
constexpr float kTick = 0.04f;

// The clock's time source, moved on by the test alone.
std::int64_t FakeMicroseconds = 0;
bool FakeFrequency(std::int64_t* ticks) {
  *ticks = 1000000;
  return true;
}
std::int64_t FakeCounter() { return FakeMicroseconds; }
std::uint32_t FakeMilliseconds() { return static_cast<std::uint32_t>(FakeMicroseconds / 1000); }
const ClockSources FakeClock = {FakeFrequency, FakeCounter, FakeMilliseconds};

std::vector<std::string> Boxes;
void RecordBox(const char* text, const char*, os::MessageBoxIcon) { Boxes.emplace_back(text); }

class ResetRedrawTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ClearTextResources();
    LoadTextResourceAs(LanguageEnglish, QUARVEND_GAME_DIR "/english.txt");
  }

  void SetUp() override {
    const std::filesystem::path game(QUARVEND_GAME_DIR);
    if (!std::filesystem::exists(game / "level" / "e_tex.txt")) GTEST_SKIP() << "no run folder";
    // A run folder of our own: the content linked in, a window marker, empty saves.
    home_ = std::filesystem::current_path();
    scratch_ = home_ / ("reset_" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_ / "dat");
    std::filesystem::create_directories(scratch_ / "saves");
    for (const auto& entry : std::filesystem::directory_iterator(game)) {
      const std::string name = entry.path().filename().string();
      if (name != "dat" && name != "saves")
        std::filesystem::create_symlink(entry.path(), scratch_ / name);
    }
    std::ofstream(scratch_ / "dat" / "window.dat") << "";
    std::filesystem::current_path(scratch_);

    Boxes.clear();
    os::SetMessageBoxHook(RecordBox);
    FakeMicroseconds = 0;
    SetClockSources(&FakeClock);
    gfx::SetVsyncEnabled(false);
    GameStartedBefore = 0;
    MainMenuHoverButton = 0;
    OptionsHoverButton = 0;
    CreditsHoverButton = 0;
    Game = GameState{};
    Game.peopleOnStation = 3;
    Game.hoverButton = SpriteCount;

    ASSERT_EQ(Application.Open(nullptr), 0);
    ASSERT_EQ(Application.windowed, 1);
    opened_ = true;
    ASSERT_EQ(Application.StartGame(), 0);
  }

  void TearDown() override {
    if (opened_) {
      GoToScreen(0);
      ScreenReady = 0;
      Application.ReleaseMeshPool();
      Application.meshPoolCount = 0;
      Application.OnDeviceLost();
      Application.OnDeviceDestroyed();
      delete Application.shadowVolume;  // made by every Open
      Application.shadowVolume = nullptr;
      Application.device->Release();
      Application.device = nullptr;
      Application.direct3d->Release();
      Application.direct3d = nullptr;
      os::DestroyWindow(Application.mainWindow);
      Application.mainWindow = Application.focusWindow = nullptr;
      Application.active = Application.readyToDraw = 0;
      os::Message m;
      while (os::PeekMessage(&m, true)) {
      }
      GameStartedBefore = 0;
      Game = GameState{};
      Game.peopleOnStation = 3;
      Game.hoverButton = SpriteCount;
      PictureTextureWidth = PictureTextureHeight = 256;
      TextColourScheme = {};
      SavedColourScheme = {};
    }
    SetClockSources(nullptr);
    os::SetMessageBoxHook(nullptr);
    if (!home_.empty()) {
      std::filesystem::current_path(home_);
      std::error_code ignored;
      std::filesystem::remove_all(scratch_, ignored);
    }
  }

  // Frame steps of the real loop, each kTick long unless given.
  static void Steps(int count, float seconds = kTick) {
    for (int i = 0; i < count; ++i) {
      FakeMicroseconds += static_cast<std::int64_t>(seconds * 1e6f);
      ASSERT_EQ(Application.StepFrame(), 0);
    }
  }
  // What the next present would show, drawn without moving the game on.
  static std::vector<std::uint32_t> Frame() {
    EXPECT_EQ(Application.OnDraw(), 0);
    std::vector<std::uint32_t> px;
    std::uint32_t w = 0, h = 0;
    EXPECT_EQ(Application.device->ReadBackBuffer(&px, &w, &h), gfx::kOk);
    return px;
  }
  // Pixels that differ, outside the rectangle given (the software cursor's).
  static int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                       SpriteBounds skip = {0, 0, 0, 0}) {
    if (a.size() != b.size() || a.size() != 800u * 600u) return -1;
    int n = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) {
        if (skip.left <= x && x < skip.right && skip.top <= y && y < skip.bottom) continue;
        const std::size_t i = static_cast<std::size_t>(y) * 800 + x;
        n += a[i] != b[i];
      }
    return n;
  }
  static void AltEnter() {
    os::SendMessage(Application.mainWindow, os::WM_COMMAND, AppCommandToggleFullscreen, 0);
  }

  // The current screen read back, then Alt+Enter twice, then a forced loss and its
  // restore; each time the frame must come back unchanged.
  static void ExpectResetsKeepTheFrame(const char* what) {
    SCOPED_TRACE(what);
    const std::vector<std::uint32_t> before = Frame();
    AltEnter();
    ASSERT_EQ(Application.windowed, 0);
    // Activated in full screen: the next frame redraws the visible slots once.
    os::SendMessage(Application.mainWindow, os::WM_ACTIVATE, os::WA_ACTIVE, 0);
    ASSERT_EQ(ReactivatedFlag, 1);
    const std::vector<std::uint32_t> fullScreen = Frame();
    ASSERT_EQ(ReactivatedFlag, 0);
    const Sprite* cursor = Application.cursorSprites[Application.currentCursor];
    EXPECT_EQ(Differing(before, fullScreen, cursor->bounds), 0) << "in full screen";
    AltEnter();
    ASSERT_EQ(Application.windowed, 1);
    EXPECT_EQ(Differing(before, Frame()), 0) << "after Alt+Enter twice";

    Application.device->SimulateLoss(true);
    Steps(1);  // lost: nothing is drawn
    Application.device->SimulateLoss(false);
    Steps(1);  // the reset
    EXPECT_EQ(Differing(before, Frame()), 0) << "after a loss and the restore";
    EXPECT_TRUE(Boxes.empty());
  }

  // Ctrl+F2 with a stand-in for the user: the device at that list index (the reference
  // device when there is one, else the only one), window or full screen, then OK.
  static void ChooseInDialog(int device, bool fullScreen) {
    os::SetDialogScript([&](os::DialogSession& s) {
      const int count = os::ComboCount(s.window(), DialogDeviceList);
      s.Choose(DialogDeviceList, device < count ? device : count - 1);
      s.Click(fullScreen ? DialogFullscreenRadio : DialogWindowRadio);
      s.Click(os::IDOK);
    });
    os::SendMessage(Application.mainWindow, os::WM_COMMAND, AppCommandChooseDevice, 0);
    os::SetDialogScript(nullptr);
  }

  // The current screen read back, then each change the device dialog makes a new device
  // for: full screen, the other device in full screen, the first device in a window again.
  // The frame must come back unchanged each time, the cursor aside in full screen.
  static void ExpectNewDevicesKeepTheFrame(const char* what) {
    SCOPED_TRACE(what);
    const std::vector<std::uint32_t> before = Frame();
    struct Change {
      const char* what;
      int device;
      bool fullScreen;
    } changes[] = {{"full screen", 0, true},
                   {"the other device in full screen", 1, true},
                   {"a window again", 0, false}};
    for (const Change& c : changes) {
      SCOPED_TRACE(c.what);
      ASSERT_GT(Application.device->GetCounters().drawCalls, 0u);
      ChooseInDialog(c.device, c.fullScreen);
      ASSERT_NE(Application.device, nullptr);
      // A new device has drawn nothing yet (it may take the old one's address).
      EXPECT_EQ(Application.device->GetCounters().drawCalls, 0u) << "no new device";
      ASSERT_EQ(Application.windowed, c.fullScreen ? 0 : 1);
      EXPECT_EQ(Application.readyToDraw, 1);
      const std::vector<std::uint32_t> after = Frame();
      const Sprite* cursor = Application.cursorSprites[Application.currentCursor];
      EXPECT_EQ(Differing(before, after, c.fullScreen ? cursor->bounds : SpriteBounds{}), 0);
      if (c.fullScreen && cursor->visible) {
        EXPECT_GT(Differing(before, after), 0) << "no cursor drawn";
      }
    }
    EXPECT_TRUE(Boxes.empty());
  }

  // The mouse over the middle of the slot, then the message to the screen.
  static void Send(std::int32_t slot, std::uint32_t message) {
    const Sprite* s = Application.sprites[slot];
    MouseX = (s->bounds.left + s->bounds.right) / 2;
    MouseY = (s->bounds.top + s->bounds.bottom) / 2;
    ScreenInputCallback(static_cast<std::int32_t>(message));
  }
  static void Click(std::int32_t slot) {
    Send(slot, os::WM_LBUTTONDOWN);
    Send(slot, os::WM_LBUTTONUP);
  }
  static bool ClosePosted() {
    os::Message m;
    bool found = false;
    while (os::PeekMessage(&m, true))
      if (m.message == os::WM_CLOSE) found = true;
    return found;
  }

  std::filesystem::path home_;
  std::filesystem::path scratch_;
  bool opened_ = false;
};

TEST_F(ResetRedrawTest, MainMenuWithAHighlightedButtonThenStartGameActs) {
  GoToScreen(ScreenMainMenu);
  Steps(2);
  Send(kOptions, os::WM_MOUSEMOVE);
  ASSERT_EQ(MainMenuHoverButton, kOptions);
  ExpectResetsKeepTheFrame("main menu");
  ExpectNewDevicesKeepTheFrame("main menu");
  Send(kStart, os::WM_LBUTTONDOWN);
  EXPECT_EQ(CurrentScreen, ScreenLoading);
}

TEST_F(ResetRedrawTest, QuitBoxThenItsNoButtonActs) {
  GoToScreen(ScreenMainMenu);
  Steps(2);
  Send(kQuit, os::WM_LBUTTONUP);
  ASSERT_EQ(ScreenInputCallback, HandleConfirmDialogMessage);
  ExpectResetsKeepTheFrame("quit box");
  ExpectNewDevicesKeepTheFrame("quit box");
  Send(ConfirmRightSlot, os::WM_LBUTTONUP);
  EXPECT_EQ(ScreenInputCallback, HandleMainMenuMessage);
}

TEST_F(ResetRedrawTest, OptionsAndCreditsThenTheirWayBackActs) {
  GoToScreen(ScreenOptions);
  Steps(2);
  Send(kOptionsAccept, os::WM_MOUSEMOVE);
  ExpectResetsKeepTheFrame("options");
  ExpectNewDevicesKeepTheFrame("options");
  Click(kOptionsAccept);
  EXPECT_EQ(CurrentScreen, ScreenMainMenu);

  GoToScreen(ScreenCredits);
  Steps(2);
  Send(PageBackSlot, os::WM_MOUSEMOVE);
  ExpectResetsKeepTheFrame("credits");
  ExpectNewDevicesKeepTheFrame("credits");
  Click(PageBackSlot);
  EXPECT_EQ(CurrentScreen, ScreenMainMenu);
}

TEST_F(ResetRedrawTest, LoadingScreenThenTheGameBeforeDuringAndAfterARound) {
  GoToScreen(ScreenLoading);
  Steps(1);
  ExpectResetsKeepTheFrame("loading screen");
  ExpectNewDevicesKeepTheFrame("loading screen");
  for (int i = 0; i < 400 && CurrentScreen != ScreenGame; ++i) Steps(1, 0.25f);
  ASSERT_EQ(CurrentScreen, ScreenGame);
  Steps(10);

  Send(StartButtonSlot, os::WM_MOUSEMOVE);
  ExpectResetsKeepTheFrame("game screen before a round");
  ExpectNewDevicesKeepTheFrame("game screen before a round");
  Click(StartButtonSlot);
  Steps(4, 1.0f);  // the countdown
  ASSERT_EQ(Game.controlsOn, 1);
  Steps(3);
  ExpectResetsKeepTheFrame("game screen during a round");
  ExpectNewDevicesKeepTheFrame("game screen during a round");

  // Over the pad, let down softly.
  Game.lander.x = Game.padX + 14;
  Game.lander.y = 640;
  for (int i = 0; i < 60 && Game.round == RoundRunning; ++i) Steps(1);
  ASSERT_EQ(Game.round, RoundSuccess);
  Steps(3);
  ExpectResetsKeepTheFrame("game screen after a landing");
  ExpectNewDevicesKeepTheFrame("game screen after a landing");
  Click(ExitButtonSlot);
  EXPECT_EQ(ScreenReady, 0);
  EXPECT_TRUE(ClosePosted());
}

// The intro with its pool entries (the logo's meshes and their texture), then the title.
TEST_F(ResetRedrawTest, IntroThenTitleThenAKeyReachesTheMenu) {
  ASSERT_EQ(CurrentScreen, ScreenLogo);
  Steps(20);
  ASSERT_EQ(SceneEnabled, 1);
  ASSERT_EQ(Application.meshPoolCount, 3);
  ExpectResetsKeepTheFrame("intro");
  ExpectNewDevicesKeepTheFrame("intro");
  HandleLogoScreenMessage(static_cast<std::int32_t>(os::WM_KEYUP));
  Steps(130);  // past the fade in, which a reset would end
  ASSERT_EQ(SceneEnabled, 0);
  ASSERT_EQ(FadeTime, 0.0f);
  ExpectResetsKeepTheFrame("title");
  ExpectNewDevicesKeepTheFrame("title");
  HandleLogoScreenMessage(static_cast<std::int32_t>(os::WM_KEYUP));
  EXPECT_EQ(CurrentScreen, ScreenMainMenu);
}

}  // namespace
