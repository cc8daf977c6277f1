// Rules of the lander game that the flight tests leave open: the top of the flight zone,
// the evacuation pad, docking again, the start button in the countdown, the pad's
// touchdown sound, the music after a landing and the crash picture at a round's start.
#include "game_fixture.h"

namespace gametest {
namespace {

constexpr float kTick = 0.04f;
constexpr std::uint32_t kSpace = 32;

using Rules = GameScreenTest;

// The engine moves the lander only while it is above height 1 and more than one unit of
// fuel is left after the frame's burn; the last unit stops it.
TEST_F(Rules, EngineAtTheTopOfTheZoneAndOnItsLastUnits) {
  struct Case {
    float y, velocity, fuel, yAfter, velocityAfter, fuelAfter;
    std::int32_t engineAfter;
  } cases[] = {
      {0.0f, 300, 300, 0.0f, 0, 299, 1},     // not above 1: no move, and at 0 the climb stops
      {1.0f, 300, 300, 1.0f, 325, 299, 1},   // 1 is not above 1 either
      {1.5f, 1000, 300, -8.5f, 0, 299, 1},   // climbs past the top in this frame
      {50.0f, 300, 300, 47.0f, 325, 299, 1}, // below the top it goes on climbing
      {50.0f, 300, 2.5f, 47.0f, 325, 1.5f, 1},
      {50.0f, 300, 2.0f, 50.0f, 325, 1.0f, 1},  // one unit left: it hangs
      {50.0f, 300, 1.0f, 50.0f, 325, 0.0f, 0},  // the last unit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << " " << c.fuel);
    Flying(MissionTouchdown, 224, c.y);
    Game.lander.verticalVelocity = c.velocity;
    Game.lander.fuel = c.fuel;
    Game.engineOn = 1;
    Frame(kTick);
    EXPECT_FLOAT_EQ(Game.lander.y, c.yAfter);
    EXPECT_FLOAT_EQ(Game.lander.verticalVelocity, c.velocityAfter);
    EXPECT_FLOAT_EQ(Game.lander.fuel, c.fuelAfter);
    EXPECT_EQ(Game.engineOn, c.engineAfter);
  }
}

TEST_F(Rules, EvacuationPadStopsTheLanderOnEveryFrameOnIt) {
  Flying(MissionEvacuation, 215, 652);
  SetUpStationAndAsteroid();
  Game.padX = 200;
  Game.onBoard = 0;  // nobody to drop: no delivery, but the pad still holds the lander
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    Game.lander.verticalVelocity = -40;
    Game.lander.horizontalVelocity = 20;
    Frame(kTick);
    EXPECT_EQ(Game.lander.verticalVelocity, 0.0f);
    EXPECT_EQ(Game.lander.horizontalVelocity, 0.0f);
    EXPECT_EQ(Game.delivered, 0);
    EXPECT_EQ(Game.round, RoundRunning);
  }
}

// The lander's bottom 3 pixels into the deck of a station at (100, 100).
TEST_F(Rules, DockingAgainSetsTheLanderOnTheDeckAndBoardsNobodyWhileOneIsAboard) {
  struct Case {
    const char* label;
    std::int32_t onStation, onBoard, onStationAfter, onBoardAfter;
  } cases[] = {
      {"boards", 3, 0, 2, 1},
      {"one aboard", 2, 1, 2, 1},
      {"station empty", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Flying(MissionEvacuation, 130, 300);
    SetUpStationAndAsteroid();
    Game.docked = 0;
    Game.peopleOnStation = c.onStation;
    Game.onBoard = c.onBoard;
    Game.lander.y = 400;
    Game.lander.verticalVelocity = -50;
    MoveSlot(StationSlot, 100, 100);
    MoveSlot(LanderSlot, 130, 114 - 32);
    CheckStationContact();
    EXPECT_EQ(Game.docked, 1);
    EXPECT_EQ(Game.lander.y, 397.0f);
    EXPECT_EQ(Game.lander.verticalVelocity, 0.0f);
    EXPECT_EQ(Game.peopleOnStation, c.onStationAfter);
    EXPECT_EQ(Game.onBoard, c.onBoardAfter);
    EXPECT_EQ(Game.round, RoundRunning);
  }
}

TEST_F(Rules, StartButtonIsHiddenThroughTheCountdown) {
  Frame(kTick);
  EXPECT_TRUE(Visible(StartButtonSlot));  // idle
  ClickStart();
  for (int step = 0; step < 4; ++step) {
    Frame(0.5f);
    EXPECT_FALSE(Visible(StartButtonSlot)) << step;
    Frame(0.5f);
  }
  EXPECT_EQ(Game.controlsOn, 1);
  EXPECT_FALSE(Visible(StartButtonSlot));  // flying
}

TEST_F(Rules, FillingStationSoundsOnlyWhenItAddsMoreThanThreeUnits) {
  for (const float fuel : {497.0f, 497.5f, 40.0f, 500.0f}) {
    SCOPED_TRACE(fuel);
    Flying(MissionDocking, 120, 652);
    SetUpStationAndAsteroid();
    Game.padX = 100;
    Game.lander.fuel = fuel;
    ClearSounds();
    Frame(kTick);
    EXPECT_EQ(CountPlays(SoundTouchdown), fuel <= 497.0f ? 1 : 0);
    EXPECT_EQ(Game.lander.fuel, 500.0f);
  }
}

TEST_F(Rules, StartMusicOnlyAfterTheSixthLanding) {
  for (std::int32_t level = 0; level < 6; ++level) {
    SCOPED_TRACE(level);
    Flying(MissionTouchdown, 120, 652);
    Game.level = level;
    Game.padX = 100;
    ClearSounds();
    Frame(kTick);
    ASSERT_EQ(Game.round, RoundSuccess);
    EXPECT_EQ(CountPlays(SoundStartMusic), level == 5 ? 1 : 0);
    EXPECT_EQ(CountPlays(SoundSuccessMusic), level == 5 ? 0 : 1);
  }
}

TEST_F(Rules, RoundStartTakesTheWreckPicturesBackToTheFirst) {
  // A crash beside the pad, its pictures run to the last.
  Flying(MissionTouchdown, 300, 652);
  Game.padX = 100;
  Frames(10, 0.1f);
  ASSERT_EQ(Game.crashFrame, 7);
  ClickStart();
  EXPECT_EQ(Game.crashFrame, 0);
  EXPECT_EQ(PictureOf(LanderSlot), Game.landerLooks[0]);

  // The Space key's round start after a success does the same.
  Flying(MissionTouchdown, 120, 652);
  Game.padX = 100;
  Game.crashFrame = 5;
  Frame(kTick);
  ASSERT_EQ(Game.round, RoundSuccess);
  KeyDown(kSpace);
  EXPECT_EQ(Game.crashFrame, 0);
  EXPECT_EQ(Game.countdownOn, 1);
}

}  // namespace
}  // namespace gametest
