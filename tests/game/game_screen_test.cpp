// The lander screen's build, round starts, steering keys and buttons.
#include "game_fixture.h"

namespace gametest {
namespace {

// These are the Windows virtual-key codes, handed as they are to KeyDown and KeyUp.
constexpr std::uint32_t kSpace = 32, kLeft = 37, kRight = 39, kDown = 40;

using GameScreen = GameScreenTest;

// The bounds are screen edges, so each row also fixes the picture's size: the panel runs from 480
// to 800 and is 320 wide. Slots count from zero and the numbered pictures from one, so RankSlots +
// 6 must show rank7.
TEST_F(GameScreen, BuildPlacesThePicturesOfTheSlotTable) {
  EXPECT_EQ(ScreenInputCallback, &HandleGameScreenMessage);
  EXPECT_EQ(ScreenUpdateCallback, &UpdateGameScreen);
  const struct {
    std::int32_t slot;
    const char* picture;
    int left, top, right, bottom;
    bool visible;
  } cases[] = {
      {PanelSlot, "textures\\black.tga", 480, 0, 800, 600, true},
      {810, "textures\\altitude.tga", 490, 174, 625, 194, true},
      {RankSlots, "textures\\rank1.tga", 490, 279, 740, 299, true},
      {RankSlots + 6, "textures\\rank7.tga", 490, 279, 667, 299, true},
      {PromotionSlots + 3, "textures\\rank4.tga", 140, 130, 347, 150, false},
      {CountdownSlot, "textures\\3.tga", 185, 200, 298, 232, false},
      {NextMissionSlot, "textures\\nextm.tga", 75, 180, 389, 213, false},
      {StartButtonSlot, "textures\\startgme.tga", 490, 520, 560, 586, true},
      {ExitButtonSlot, "textures\\exit.tga", 670, 520, 765, 569, true},
      {GroundSlot, "textures\\land.tga", 0, 3000, 480, 3032, true},
      {StationSlot, "textures\\station.tga", 0, 0, 103, 42, false},
      {PeopleSlots + 2, "textures\\many3.tga", 0, 0, 16, 16, false},
      {PadSlot, "textures\\platform.tga", 0, 0, 60, 16, false},
      {EarthSlot, "textures\\earth.tga", 0, 0, 96, 99, false},
      {AsteroidSlot, "textures\\aster1.tga", 0, 0, 40, 40, false},
      {GameLogoSlot, "interface\\logo.jpg", 520, 0, 733, 110, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(PictureOf(c.slot), Pool(c.picture));
    // Two look-ups that both ended at MeshPoolSize would satisfy the equality above, so that
    // result is ruled out separately.
    EXPECT_NE(PictureOf(c.slot), MeshPoolSize);
    const SpriteBounds& b = S(c.slot)->bounds;
    EXPECT_EQ(b.left, c.left);
    EXPECT_EQ(b.top, c.top);
    EXPECT_EQ(b.right, c.right);
    EXPECT_EQ(b.bottom, c.bottom);
    EXPECT_EQ(Visible(c.slot), c.visible);
  }
  EXPECT_FALSE(S(PanelSlot)->interactive);
  EXPECT_TRUE(S(StartButtonSlot)->interactive);
  // The numbering differs between the tables. Entry 0 of landerLooks is the picture without a
  // number, so entry 6 is lander6, while crashFrames starts at 1 and its entry 7 is clander8.
  EXPECT_EQ(Game.landerLooks[0], Pool("textures\\lander.tga"));
  EXPECT_EQ(Game.landerLooks[6], Pool("textures\\lander6.tga"));
  EXPECT_EQ(Game.crashFrames[7], Pool("textures\\clander8.tga"));
  EXPECT_EQ(Game.asteroidFrames[4], Pool("textures\\aster5.tga"));
  EXPECT_EQ(Game.countdownPictures[3], Pool("textures\\go.tga"));
  EXPECT_EQ(Game.peopleFrames[1], Pool("textures\\many2.tga"));
}

TEST_F(GameScreen, NewGamePlacesStarsInThreeLayersAndResetsTheLander) {
  // These are the first and last star of each layer: 0 to 165, 166 to 331 and 332 to 499. A layer
  // boundary that moved by one star would show here.
  for (int i : {0, 165, 166, 331, 332, 499}) {
    const StarField& s = Game.stars[i];
    EXPECT_GE(s.x, 0.0f);
    EXPECT_LT(s.x, 480.0f);
    EXPECT_GE(s.y, 0.0f);
    EXPECT_LT(s.y, 800.0f);
    EXPECT_EQ(S(StarSlots + i)->x, s.x);
    const char* want = i < 166 ? "textures\\star1.tga" : i < 332 ? "textures\\star2.tga" : "textures\\star3.tga";
    EXPECT_EQ(PictureOf(StarSlots + i), Pool(want)) << i;
  }
  EXPECT_EQ(Game.lander.x, 224.0f);
  EXPECT_EQ(Game.lander.y, 0.0f);
  EXPECT_EQ(Game.lander.fuel, 300.0f);
  // The pad lands at a random whole number. Its picture is 60 wide, so a left edge below 420 keeps
  // its right edge inside the field, which ends where the panel begins at 480.
  EXPECT_GE(Game.padX, 0.0f);
  EXPECT_LT(Game.padX, 420.0f);
  EXPECT_EQ(Game.padX, static_cast<float>(static_cast<int>(Game.padX)));
  EXPECT_EQ(Game.people[1].dx, 87.0f);
  EXPECT_EQ(Game.people[2].frame, 2);
  EXPECT_EQ(Game.controlsOn, 0);
  EXPECT_EQ(Game.countdownOn, 0);
  EXPECT_TRUE(Sounds.empty());
}

TEST_F(GameScreen, StartButtonBeginsACountdownAtLevelZero) {
  // Every message of a round's end goes, the first and the last of each band too.
  for (std::int32_t slot = SuccessSlot; slot <= EvacSlot; ++slot) ShowSlotStatic(slot);
  for (int i = 0; i < 7; ++i) ShowSlotStatic(PromotionSlots + i);
  // Each value set here differs from the one the start must leave, for example x 10 against 224,
  // so a reset that is skipped cannot pass unnoticed.
  Game.level = 4;
  Game.stage = MissionEvacuation;
  Game.stationLost = 1;
  Game.round = RoundFailure;
  Game.lander.x = 10;
  ClickStart();
  EXPECT_EQ(Game.level, 0);
  EXPECT_EQ(Game.stage, MissionTouchdown);
  EXPECT_EQ(Game.stationLost, 0);
  EXPECT_EQ(Game.round, RoundRunning);
  EXPECT_EQ(Game.countdownOn, 1);
  EXPECT_EQ(Game.countdownStep, 0);
  EXPECT_EQ(Game.controlsOn, 0);
  EXPECT_EQ(Game.lander.x, 224.0f);
  EXPECT_FALSE(Visible(StationSlot));
  for (std::int32_t slot = SuccessSlot; slot <= EvacSlot; ++slot) EXPECT_FALSE(Visible(slot)) << slot;
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(Visible(PromotionSlots + i)) << i;
  // Comparing the whole list checks the order as well, and that no other sound was played or
  // stopped.
  EXPECT_EQ(Sounds, (std::vector<SoundEvent>{Played(SoundBleep), Played(SoundBackground, false, true)}));
}

TEST_F(GameScreen, ButtonsActOnReleaseOnly) {
  // The point (525, 553) lies inside the start button, which spans 490 to 560 by 520 to 586, so
  // only the missing release keeps the countdown off.
  MouseX = 525;
  MouseY = 553;
  Message(os::WM_LBUTTONDOWN);
  EXPECT_EQ(Game.countdownOn, 0);
  ClickAt(10, 10);  // the play field is no button
  EXPECT_EQ(Game.countdownOn, 0);
  EXPECT_TRUE(Sounds.empty());
}

TEST_F(GameScreen, ExitButtonStopsTheMusicAndAsksToClose) {
  {
    // Empty the queue first, or a close message left from earlier would satisfy the check at the
    // end.
    os::Message old;
    while (os::PeekMessage(&old, true)) {
    }
  }
  ClickAt(700, 540);
  EXPECT_EQ(Sounds, (std::vector<SoundEvent>{Stopped(SoundStartMusic), Stopped(SoundSuccessMusic),
                                             Stopped(SoundBackground)}));
  EXPECT_EQ(ScreenReady, 0);
  // Other messages may be queued around the close, so the loop reads them all and remembers
  // whether one was WM_CLOSE.
  os::Message m;
  bool close = false;
  while (os::PeekMessage(&m, true)) close = close || m.message == os::WM_CLOSE;
  EXPECT_TRUE(close);
}

TEST_F(GameScreen, HoverRemembersTheLastButton) {
  MouseX = 10;
  MouseY = 10;
  Message(os::WM_MOUSEMOVE);
  // Until the mouse has been over a button the field holds SpriteCount rather than a button's
  // slot.
  EXPECT_EQ(Game.hoverButton, SpriteCount);
  MouseX = 525;
  MouseY = 553;
  Message(os::WM_MOUSEMOVE);
  EXPECT_EQ(Game.hoverButton, StartButtonSlot);
  MouseX = 700;
  MouseY = 540;
  Message(os::WM_MOUSEMOVE);
  EXPECT_EQ(Game.hoverButton, ExitButtonSlot);
  // Only x changes, and (10, 540) is outside both buttons. Leaving a button does not clear the
  // field, so it names the last button passed, not the one under the mouse.
  MouseX = 10;
  Message(os::WM_MOUSEMOVE);
  EXPECT_EQ(Game.hoverButton, ExitButtonSlot);
}

TEST_F(GameScreen, SteeringKeysActOnEveryKeyDownOnceTheCountdownIsOver) {
  ClickStart();
  ClearSounds();
  KeyDown(kLeft);
  KeyDown(kDown);
  EXPECT_EQ(Game.sideJet, SideJetNone);
  EXPECT_EQ(Game.engineOn, 0);
  EXPECT_TRUE(Sounds.empty());

  // Four frames of 1.0 bring the countdown to its end. The sounds are then cleared so that the
  // list below holds the keys' sounds alone.
  Frames(4, 1.0f);
  ClearSounds();
  KeyDown(kLeft);
  KeyDown(kLeft);  // auto-repeat restarts the sound
  EXPECT_EQ(Game.sideJet, SideJetLeft);
  // There is one side jet state, so the right key replaces the left jet although left was never
  // released.
  KeyDown(kRight);
  EXPECT_EQ(Game.sideJet, SideJetRight);
  KeyDown(kDown);
  EXPECT_EQ(Game.engineOn, 1);
  EXPECT_EQ(Sounds, (std::vector<SoundEvent>{Played(SoundThrust), Played(SoundThrust), Played(SoundThrust),
                                             Played(SoundBottomThrust)}));
  KeyUp(kLeft);  // either arrow ends either jet
  EXPECT_EQ(Game.sideJet, SideJetNone);
  KeyUp(kDown);
  EXPECT_EQ(Game.engineOn, 0);
  EXPECT_EQ(Sounds.size(), 4u);  // releasing stops no sound

  // With an empty tank a key down neither starts a jet nor plays its sound.
  Game.lander.fuel = 0;
  ClearSounds();
  KeyDown(kRight);
  KeyDown(kDown);
  EXPECT_EQ(Game.sideJet, SideJetNone);
  EXPECT_EQ(Game.engineOn, 0);
  EXPECT_TRUE(Sounds.empty());

  // Fuel is back, so the failed round alone is what blocks the key.
  Game.lander.fuel = 100;
  Game.round = RoundFailure;
  KeyDown(kLeft);
  EXPECT_EQ(Game.sideJet, SideJetNone);
}

TEST_F(GameScreen, ReleasingDownAtHeightExactlyOneStopsTheClimb) {
  const struct {
    float y;
    float velocityAfter;
  } cases[] = {{1.0f, 0.0f}, {1.0001f, 250.0f}, {0.9999f, 250.0f}};
  for (const auto& c : cases) {
    Game.lander.y = c.y;
    Game.lander.verticalVelocity = 250.0f;
    Game.engineOn = 1;
    KeyUp(kDown);
    EXPECT_EQ(Game.lander.verticalVelocity, c.velocityAfter) << c.y;
    EXPECT_EQ(Game.engineOn, 0);
  }
}

TEST_F(GameScreen, SpaceAfterALandingStartsTheNextRoundWithLessFuel) {
  // Indexed by level; entry 0 is not used by the loop. Fuel falls by 50 a level, from 250 at level
  // 1 to 100 at level 4, then by 25 to 75 at level 5.
  const float fuel[6] = {300, 250, 200, 150, 100, 75};
  for (int level = 1; level <= 5; ++level) {
    SCOPED_TRACE(level);
    Game.level = level;
    Game.stage = MissionTouchdown;
    Game.round = RoundSuccess;
    Game.controlsOn = 1;
    // The lander starts away from (224, 0), so the position checks below prove that it was put
    // back.
    Game.lander = {130, 652, 12, 0, 0};
    ClearSounds();
    KeyDown(kSpace);
    EXPECT_EQ(Game.lander.fuel, fuel[level]);
    EXPECT_EQ(Game.lander.x, 224.0f);
    EXPECT_EQ(Game.lander.y, 0.0f);
    EXPECT_EQ(Game.controlsOn, 0);
    EXPECT_EQ(Game.countdownOn, 1);
    EXPECT_EQ(Game.round, RoundRunning);
    EXPECT_EQ(Game.stage, MissionTouchdown);
    EXPECT_EQ(CountPlays(SoundBleep), 1);
  }
}

TEST_F(GameScreen, SpaceAfterTheSixthLandingStartsDockingWhereTheLanderStands) {
  Game.level = 6;
  Game.stage = MissionTouchdown;
  Game.round = RoundSuccess;
  Game.controlsOn = 1;
  Game.padX = 140;
  Game.lander = {150, 652, 40, 0, 0};
  KeyDown(kSpace);
  EXPECT_EQ(Game.stage, MissionDocking);
  // Unlike the rounds after landings 1 to 5, the lander is not sent back to (224, 0) and the pad
  // stays put; only the fuel is refilled.
  EXPECT_EQ(Game.lander.x, 150.0f);
  EXPECT_EQ(Game.lander.y, 652.0f);
  EXPECT_EQ(Game.padX, 140.0f);
  EXPECT_EQ(Game.lander.fuel, 300.0f);
  // The station's picture is 103 wide, so at -105 its right edge is at -2, just out of sight on
  // the left.
  EXPECT_EQ(Game.stationX, -105.0f);
  EXPECT_EQ(Game.stationY, 0.0f);
  EXPECT_GE(Game.asteroidY, 50.0f);
  EXPECT_LT(Game.asteroidY, 70.0f);
  EXPECT_TRUE(Visible(StationSlot));
  EXPECT_FALSE(S(StationSlot)->interactive);
  EXPECT_EQ(Game.countdownOn, 1);

  // After the docking: evacuation from a new pad, with a full load of people.
  Game.round = RoundSuccess;
  // Leftovers of the docking, each of which the next start must replace: docked goes from 1 to 0,
  // the people waiting from 0 to 3 and the delivered from 2 to 0.
  Game.docked = 1;
  Game.peopleOnStation = 0;
  Game.delivered = 2;
  KeyDown(kSpace);
  EXPECT_EQ(Game.stage, MissionEvacuation);
  EXPECT_EQ(Game.lander.fuel, 500.0f);
  // The new pad's place is random, so the lander is checked relative to it: 10 to the right of its
  // left edge.
  EXPECT_EQ(Game.lander.x, Game.padX + 10.0f);
  EXPECT_EQ(Game.lander.y, 652.0f);
  EXPECT_EQ(Game.docked, 0);
  EXPECT_EQ(Game.peopleOnStation, 3);
  EXPECT_EQ(Game.onBoard, 0);
  EXPECT_EQ(Game.delivered, 0);
  EXPECT_EQ(Game.countdownOn, 1);
}

TEST_F(GameScreen, SpaceDoesNothingOutsideASuccessOrAfterTheEvacuation) {
  ClickStart();  // countdown
  // The copy is taken during the countdown, so that a space which restarted or advanced it would
  // show as a difference.
  const GameState before = Game;
  KeyDown(kSpace);
  EXPECT_EQ(Game.countdownStep, before.countdownStep);
  EXPECT_EQ(Game.lander.fuel, before.lander.fuel);

  for (std::int32_t round : {RoundRunning, RoundFailure}) {
    Flying(MissionTouchdown, 100, 300);
    Game.round = round;
    // At level 3 a success would lead to another round, so the round's state is the only thing
    // that holds the space key back here.
    Game.level = 3;
    KeyDown(kSpace);
    EXPECT_EQ(Game.countdownOn, 0) << round;
    EXPECT_EQ(Game.lander.x, 100.0f) << round;
  }

  // Evacuation is the last stage, so even a success leaves space with nothing to start.
  Flying(MissionEvacuation, 100, 652);
  Game.round = RoundSuccess;
  ClearSounds();
  KeyDown(kSpace);
  EXPECT_EQ(Game.stage, MissionEvacuation);
  EXPECT_EQ(Game.countdownOn, 0);
  EXPECT_TRUE(Sounds.empty());
}

}  // namespace
}  // namespace gametest
