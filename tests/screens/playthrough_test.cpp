// The whole game as a player plays it, on the program's own loop at 25 frames a second: the
// logo skipped with a key, Start Game on the main menu, the loading screen, then six
// landings, the docking and the evacuation of all three people, flown by a pilot that reads
// the game's record every frame and holds the arrow keys. Keys and clicks enter as window
// system events, so they take the path of a player's: event, message, accelerator check,
// window procedure, input cells, the screen's input callback.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/audio_manager.h"
#include "pilot.h"
#include "program_fixture.h"
#include "resources/resources.h"
#include "scene/camera.h"

namespace {

using programtest::kTick;

// The random sequence from the start button on; the pads and the asteroid's heights follow
// from it and the game's rules alone.
constexpr std::uint32_t kSeed = 3;

struct Crop {
  int x0, y0, x1, y1;
};
constexpr Crop kRankArea = {490, 279, 740, 299};
constexpr Crop kLanderAtTheStart = {224, 160, 256, 192};  // x 224, y 0: screen y 160
constexpr Crop kCongratsArea = {15, 100, 465, 120};

class PlaythroughTest : public programtest::ProgramTest {
 protected:
  // What one pass of the program's loop does with every waiting message, then one frame.
  static void Pass(float seconds = kTick) {
    static const os::AcceleratorTable* const accelerators =
        LoadAcceleratorTable(ResourceAccelerators);
    PollAudioEvents();
    HandleCameraKeys();
    os::Message m;
    while (os::PeekMessage(&m, true)) {
      if (!os::TranslateAccelerator(m.window, accelerators, m)) {
        os::TranslateMessage(m);
        os::DispatchMessage(m);
      }
    }
    Steps(1, seconds);
  }
  static void Passes(int n, float seconds = kTick) {
    for (int i = 0; i < n; ++i) Pass(seconds);
  }

  static void Key(Uint32 type, SDL_Keycode sym, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    SDL_PushEvent(&e);
  }
  static void Tap(SDL_Keycode sym) {
    Key(SDL_KEYDOWN, sym);
    Key(SDL_KEYUP, sym);
  }
  // The mouse to the middle of a slot's sprite, a left click there.
  static void ClickSlot(std::int32_t slot) {
    const SpriteBounds& b = Application.sprites[slot]->bounds;
    const int x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    SDL_Event c{};
    c.type = SDL_MOUSEBUTTONDOWN;
    c.button.button = SDL_BUTTON_LEFT;
    c.button.state = SDL_PRESSED;
    c.button.clicks = 1;
    c.button.x = x;
    c.button.y = y;
    SDL_PushEvent(&c);
    c.type = SDL_MOUSEBUTTONUP;
    c.button.state = SDL_RELEASED;
    SDL_PushEvent(&c);
  }

  // The pilot's hands on the three arrow keys: a change of mind releases a key or presses
  // one; a held key whose effect the game dropped (an empty tank, a round that ended) is
  // pressed again as the keyboard's repeat would.
  void Steer(const pilot::Keys& want) {
    if (down_ && !want.engine) Key(SDL_KEYUP, SDLK_DOWN), down_ = false;
    if (left_ && want.jet != SideJetLeft) Key(SDL_KEYUP, SDLK_LEFT), left_ = false;
    if (right_ && want.jet != SideJetRight) Key(SDL_KEYUP, SDLK_RIGHT), right_ = false;
    if (want.engine && (!down_ || !Game.engineOn)) Key(SDL_KEYDOWN, SDLK_DOWN, down_), down_ = true;
    if (want.jet == SideJetLeft && (!left_ || Game.sideJet != SideJetLeft))
      Key(SDL_KEYDOWN, SDLK_LEFT, left_), left_ = true;
    if (want.jet == SideJetRight && (!right_ || Game.sideJet != SideJetRight))
      Key(SDL_KEYDOWN, SDLK_RIGHT, right_), right_ = true;
  }
  void LetGo() { Steer(pilot::Keys{}); }

  // Frames of the pilot's flight until the round ends; false when it did not end in time.
  bool Fly(int frames) {
    pilot_ = pilot::Pilot{};
    for (int i = 0; i < frames && Game.round == RoundRunning; ++i) {
      Steer(pilot_.Decide(Game));
      Pass();
    }
    LetGo();
    return Game.round != RoundRunning;
  }

  // Where the pilot was, for a failure message.
  std::string Where() const {
    char text[200];
    std::snprintf(text, sizeof text, "pilot %s; stage %d level %d x %.1f y %.1f fuel %.1f",
                  pilot_.PhaseName(), Game.stage, Game.level, static_cast<double>(Game.lander.x),
                  static_cast<double>(Game.lander.y), static_cast<double>(Game.lander.fuel));
    return text;
  }

  static std::vector<std::uint32_t> CropOf(const std::vector<std::uint32_t>& frame, Crop c) {
    std::vector<std::uint32_t> out;
    if (frame.size() != 800u * 600u) return out;
    for (int y = c.y0; y < c.y1; ++y)
      for (int x = c.x0; x < c.x1; ++x) out.push_back(frame[static_cast<std::size_t>(y) * 800 + x]);
    return out;
  }
  static int Changed(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }
  static bool OnlyVisible(std::int32_t first, int count, std::int32_t shown) {
    for (int i = 0; i < count; ++i) {
      const bool visible = Application.sprites[first + i]->visible != 0;
      if (visible != (first + i == shown)) return false;
    }
    return true;
  }

  // From the logo to the game screen as a player gets there.
  void ToTheGameScreen() {
    ASSERT_EQ(CurrentScreen, ScreenLogo);
    Passes(5);
    Tap(SDLK_SPACE);  // the intro gives way to the title picture
    Passes(5);
    Tap(SDLK_SPACE);  // and the title to the main menu
    Passes(5);
    ASSERT_EQ(CurrentScreen, ScreenMainMenu);
    ClickSlot(70);  // Start Game
    Pass();
    ASSERT_EQ(CurrentScreen, ScreenLoading);
    for (int i = 0; i < 400 && CurrentScreen != ScreenGame; ++i) Pass(0.25f);
    ASSERT_EQ(CurrentScreen, ScreenGame);
    Passes(5);
  }

  // The countdown of a round whose start was just pressed: the lander of the level, its
  // rank, the fuel it starts with, four steps of a full second.
  void CheckRoundStart(std::int32_t level, float fuel) {
    SCOPED_TRACE(testing::Message() << "round start at level " << level);
    Pass();
    EXPECT_EQ(Game.countdownOn, 1);
    EXPECT_EQ(Game.level, level);
    EXPECT_EQ(Game.lander.fuel, fuel);
    EXPECT_EQ(Application.sprites[LanderSlot]->poolIndex, Game.landerLooks[level]);
    EXPECT_TRUE(OnlyVisible(RankSlots, 7, RankSlots + 6 - level));
    EXPECT_EQ(std::string(Application.sprites[LevelNumberSlot]->text), std::to_string(level));
    EXPECT_TRUE(Application.sprites[CountdownSlot]->visible);
    EXPECT_FALSE(Application.sprites[StartButtonSlot]->visible);
    for (std::int32_t slot = SuccessSlot; slot <= EvacSlot; ++slot)
      EXPECT_FALSE(Application.sprites[slot]->visible) << slot;
    EXPECT_TRUE(OnlyVisible(PromotionSlots, 7, -1));
    int frames = 1;
    for (; frames < 120 && Game.controlsOn == 0; ++frames) Pass();
    EXPECT_EQ(Game.controlsOn, 1);
    EXPECT_GE(frames, 100);
    EXPECT_LE(frames, 104);  // the sums of 0.04 may fall just short of a second
  }

  pilot::Pilot pilot_;
  bool down_ = false, left_ = false, right_ = false;
};

TEST_F(PlaythroughTest, SixLandingsTheDockingAndTheEvacuationToTheEndPicture) {
  ToTheGameScreen();
  os::SeedRandom(kSeed);
  ClickSlot(StartButtonSlot);

  std::vector<std::vector<std::uint32_t>> ranks, landers;
  for (std::int32_t level = 0; level < 6; ++level) {
    SCOPED_TRACE(testing::Message() << "landing " << level + 1);
    const float fuel = 300.0f - 50.0f * static_cast<float>(level) + (level == 5 ? 25.0f : 0.0f);
    CheckRoundStart(level, fuel);
    const std::vector<std::uint32_t> frame = Frame();
    ranks.push_back(CropOf(frame, kRankArea));
    landers.push_back(CropOf(frame, kLanderAtTheStart));

    ASSERT_TRUE(Fly(1000)) << Where();
    ASSERT_EQ(Game.round, RoundSuccess) << Where();
    EXPECT_EQ(Game.level, level + 1);
    Passes(3);
    EXPECT_TRUE(Application.sprites[SuccessSlot]->visible);
    if (level < 5) {
      EXPECT_TRUE(Application.sprites[PromoteSlot]->visible);
      EXPECT_TRUE(OnlyVisible(PromotionSlots, 7, PromotionSlots + 5 - level));
    } else {
      EXPECT_TRUE(Application.sprites[DockingSlot]->visible);
    }
    EXPECT_TRUE(Application.sprites[NextMissionSlot]->visible);
    EXPECT_FALSE(Application.sprites[StartButtonSlot]->visible);
    Tap(SDLK_SPACE);
  }
  // Every level drew its own rank and its own lander.
  for (std::size_t a = 0; a < ranks.size(); ++a)
    for (std::size_t b = a + 1; b < ranks.size(); ++b) {
      EXPECT_GT(Changed(ranks[a], ranks[b]), 0) << "ranks of levels " << a << " and " << b;
      EXPECT_GT(Changed(landers[a], landers[b]), 0) << "landers of levels " << a << " and " << b;
    }

  {
    SCOPED_TRACE("docking");
    CheckRoundStart(6, 300.0f);
    EXPECT_EQ(Game.stage, MissionDocking);
    EXPECT_TRUE(Application.sprites[StationSlot]->visible);
    ASSERT_TRUE(Fly(5000)) << Where();
    ASSERT_EQ(Game.round, RoundSuccess) << Where();
    EXPECT_EQ(Game.docked, 1);
    Passes(3);
    EXPECT_TRUE(Application.sprites[EvacSlot]->visible);
    EXPECT_TRUE(Application.sprites[NextMissionSlot]->visible);
    EXPECT_TRUE(Application.sprites[StartButtonSlot]->visible);
    Tap(SDLK_SPACE);
  }
  {
    SCOPED_TRACE("evacuation");
    CheckRoundStart(6, 500.0f);
    EXPECT_EQ(Game.stage, MissionEvacuation);
    EXPECT_EQ(Game.peopleOnStation, 3);
    ASSERT_TRUE(Fly(20000)) << Where();
    ASSERT_EQ(Game.round, RoundSuccess) << Where();
    EXPECT_EQ(Game.delivered, 3);
    EXPECT_EQ(Game.peopleOnStation, 0);
    Passes(3);
  }

  // The end picture: the congratulations over the field, the start button to play again.
  EXPECT_TRUE(Application.sprites[CongratsSlot]->visible);
  EXPECT_TRUE(Application.sprites[StartButtonSlot]->visible);
  const std::vector<std::uint32_t> end = CropOf(Frame(), kCongratsArea);
  HideSlot(CongratsSlot);
  const std::vector<std::uint32_t> without = CropOf(Frame(), kCongratsArea);
  ShowSlotStatic(CongratsSlot);
  EXPECT_GT(Changed(end, without), 500);
  // Space no longer starts anything.
  Tap(SDLK_SPACE);
  Passes(3);
  EXPECT_EQ(Game.countdownOn, 0);
  EXPECT_EQ(Game.round, RoundSuccess);
}

// A run that crashes in its third round: the wreck's pictures, the failure message and the
// start button; Space does nothing; the start button begins again at level 0.
TEST_F(PlaythroughTest, ACrashEndsTheRunAndTheStartButtonBeginsAgain) {
  ToTheGameScreen();
  os::SeedRandom(kSeed);
  ClickSlot(StartButtonSlot);
  for (std::int32_t level = 0; level < 2; ++level) {
    CheckRoundStart(level, level == 0 ? 300.0f : 250.0f);
    ASSERT_TRUE(Fly(1000)) << Where();
    ASSERT_EQ(Game.round, RoundSuccess) << Where();
    Tap(SDLK_SPACE);
  }
  CheckRoundStart(2, 200.0f);
  // Hands off: the lander falls to the ground at full speed.
  int frames = 0;
  for (; frames < 400 && Game.round == RoundRunning; ++frames) Pass();
  ASSERT_EQ(Game.round, RoundFailure);
  EXPECT_LT(Game.lander.verticalVelocity, -300.0f);
  EXPECT_EQ(Game.crashFrame, 0);
  // Seven more pictures, one after each span of more than a sixteenth of a second: at 25
  // frames a second one every second frame, the last one staying.
  for (int picture = 1; picture <= 7; ++picture) {
    Passes(2);
    EXPECT_EQ(Game.crashFrame, picture);
    EXPECT_EQ(Application.sprites[LanderSlot]->poolIndex, Game.crashFrames[picture]);
  }
  Passes(10);
  EXPECT_EQ(Game.crashFrame, 7);
  EXPECT_TRUE(Application.sprites[FailureSlot]->visible);
  EXPECT_FALSE(Application.sprites[SuccessSlot]->visible);
  EXPECT_TRUE(Application.sprites[StartButtonSlot]->visible);
  EXPECT_TRUE(OnlyVisible(RankSlots, 7, RankSlots + 4));  // still the rank of level 2
  Tap(SDLK_SPACE);
  Passes(3);
  EXPECT_EQ(Game.countdownOn, 0);
  EXPECT_EQ(Game.round, RoundFailure);

  ClickSlot(StartButtonSlot);
  CheckRoundStart(0, 300.0f);
  EXPECT_EQ(Game.crashFrame, 0);
  EXPECT_FALSE(Application.sprites[FailureSlot]->visible);
  ASSERT_TRUE(Fly(1000)) << Where();
  ASSERT_EQ(Game.round, RoundSuccess) << Where();
  EXPECT_EQ(Game.level, 1);
}

}  // namespace
