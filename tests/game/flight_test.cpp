// The lander game's frame: countdown, flight, landing, docking and evacuation rules,
// crash pictures and the display.
#include <algorithm>
#include <cmath>

#include "game_fixture.h"

namespace gametest {
namespace {

constexpr std::uint32_t kLeft = 37, kRight = 39, kDown = 40;
constexpr float kTick = 0.04f;  // 25 frames a second

using Flight = GameScreenTest;

TEST_F(Flight, CountdownStepsTakeAFullSecondEachAndDropTheOvershoot) {
  ClickStart();
  ClearSounds();
  Frame(0.5f);
  EXPECT_EQ(Game.countdownStep, 0);
  EXPECT_TRUE(Visible(CountdownSlot));
  EXPECT_EQ(PictureOf(CountdownSlot), Game.countdownPictures[0]);
  Frame(0.6f);
  EXPECT_EQ(Game.countdownStep, 1);
  EXPECT_EQ(Game.countdownTimer, 0.0f);
  EXPECT_EQ(PictureOf(CountdownSlot), Game.countdownPictures[1]);
  Frame(0.99f);
  EXPECT_EQ(Game.countdownStep, 1);
  Frame(2.5f);  // a long frame is still one step
  EXPECT_EQ(Game.countdownStep, 2);
  // Taken before the last two frames, so the comparison below covers the running countdown as well
  // as the frame that ends it.
  const float y = Game.lander.y;
  Frame(1.0f);
  Frame(1.0f);
  EXPECT_EQ(Game.countdownStep, 4);
  EXPECT_EQ(Game.countdownOn, 0);
  EXPECT_EQ(Game.controlsOn, 1);
  EXPECT_EQ(Game.lander.y, y);  // the frame that ends the countdown does not fly
  EXPECT_FALSE(Visible(CountdownSlot));
  EXPECT_EQ(CountPlays(SoundBleep), 1);  // still flagged as playing after the first
  EXPECT_EQ(CountPlays(SoundBoing), 1);
  EXPECT_EQ(PictureOf(LanderSlot), Game.landerLooks[0]);
}

TEST_F(Flight, CountdownShowsTheLanderOfTheLevel) {
  // Set directly instead of through the start button, so that the countdown runs at a level other
  // than 0. The picture follows the level: level 3 takes lander3.tga.
  Game.level = 3;
  Game.countdownOn = 1;
  Frame(0.1f);
  EXPECT_EQ(PictureOf(LanderSlot), Pool("textures\\lander3.tga"));
}

// Height grows downwards while a falling lander has negative velocity. A tick takes 300 * 0.04 =
// 12 off the velocity, and y moves by the velocity from before that change, times 0.04 and a
// quarter. After 25 ticks the velocities used add up to 12 * (0 + 1 + ... + 24) = 3600, and 3600 *
// 0.04 / 4 = 36 pixels.
TEST_F(Flight, FreeFallFromRestAtTwentyFiveFramesASecond) {
  Flying(MissionTouchdown, 224, 0);
  Frame(kTick);
  EXPECT_FLOAT_EQ(Game.lander.verticalVelocity, -12.0f);
  EXPECT_FLOAT_EQ(Game.lander.y, 0.0f);
  Frames(24, kTick);
  EXPECT_NEAR(Game.lander.verticalVelocity, -300.0f, 1e-3);
  EXPECT_NEAR(Game.lander.y, 36.0f, 1e-3);
  Frame(kTick);
  EXPECT_NEAR(Game.lander.verticalVelocity, -312.0f, 1e-3);
  // The fall limit of 1200 is reached after 100 ticks from rest, so 226 ticks in total are well
  // past it.
  Frames(200, kTick);
  EXPECT_NEAR(Game.lander.verticalVelocity, -1200.0f, 1e-3);
  EXPECT_EQ(Game.lander.fuel, 300.0f);
}

// With the engine on, a tick adds 25 to the velocity and burns one unit of fuel. The second tick
// climbs by the 25 gained in the first: 25 * 0.04 / 4 = 0.25 pixels. After 50 ticks the sum would
// be 1250, which the limit holds at 1200, and 300 - 50 leaves 250 units.
TEST_F(Flight, EngineClimbsBurnsFuelAndStopsWhenEmpty) {
  Flying(MissionTouchdown, 224, 600);
  Game.engineOn = 1;
  Frame(kTick);
  EXPECT_FLOAT_EQ(Game.lander.verticalVelocity, 25.0f);
  EXPECT_FLOAT_EQ(Game.lander.y, 600.0f);  // moved by the velocity before the change
  EXPECT_FLOAT_EQ(Game.lander.fuel, 299.0f);
  Frame(kTick);
  EXPECT_FLOAT_EQ(Game.lander.y, 599.75f);
  Frames(48, kTick);
  EXPECT_FLOAT_EQ(Game.lander.verticalVelocity, 1200.0f);  // climb limit
  EXPECT_NEAR(Game.lander.fuel, 250.0f, 1e-3);

  // The side jet takes the last unit while the engine fires: the climb stops too.
  Game.lander.fuel = 1.0f;
  // Both jets now want fuel and there is one unit left. Running dry clears both switches, so
  // neither jet resumes by itself if the tank is filled later.
  Game.sideJet = SideJetLeft;
  Frame(kTick);
  EXPECT_EQ(Game.lander.fuel, 0.0f);
  EXPECT_EQ(Game.engineOn, 0);
  EXPECT_EQ(Game.sideJet, SideJetNone);
  // Zeroed, then gravity of the same frame.
  EXPECT_FLOAT_EQ(Game.lander.verticalVelocity, -12.0f);
}

// The side jet adds 25 a tick: 47 * 25 = 1175, and the 48th tick reaches the limit. Sideways
// movement is scaled by 5 / 100 instead of the quarter used for height, so a tick at full speed
// covers 1200 * 0.04 * 0.05 = 2.4 pixels. Fuel still burns at the limit, one unit for each of the
// 49 ticks.
TEST_F(Flight, HeldSideJetReachesTwelveHundredIn48Frames) {
  Flying(MissionTouchdown, 100, 100);
  Game.sideJet = SideJetRight;
  Frames(47, kTick);
  EXPECT_FLOAT_EQ(Game.lander.horizontalVelocity, 1175.0f);
  Frame(kTick);
  EXPECT_FLOAT_EQ(Game.lander.horizontalVelocity, 1200.0f);
  const float x = Game.lander.x;
  Frame(kTick);
  EXPECT_FLOAT_EQ(Game.lander.horizontalVelocity, 1200.0f);
  EXPECT_NEAR(Game.lander.x - x, 2.4f, 1e-4);
  EXPECT_NEAR(Game.lander.fuel, 300.0f - 49.0f, 1e-3);
  // 447 + 2.4 would be 449.4, which is held at the right limit of 448.
  Game.lander.x = 447;
  Frame(kTick);
  EXPECT_EQ(Game.lander.x, 448.0f);  // the jet keeps its speed at the edge
  EXPECT_FLOAT_EQ(Game.lander.horizontalVelocity, 1200.0f);
}

TEST_F(Flight, DragStepsPerFrameAreNotMirrored) {
  const struct {
    float before, after;
  } cases[] = {{-20, -19}, {-11, -10}, {-10, -8}, {-1, 1}, {0, 0}, {1, 0}, {10, 9}, {11, 9}, {20, 18}};
  for (const auto& c : cases) {
    Flying(MissionTouchdown, 200, 100);
    Game.lander.horizontalVelocity = c.before;
    Frame(1.0f);
    EXPECT_EQ(Game.lander.horizontalVelocity, c.after) << c.before;
    EXPECT_FLOAT_EQ(Game.lander.x, 200.0f + c.after / 100.0f * 5.0f) << c.before;
  }
  // Drifting into a wall stops there, also when the drift ends exactly on it.
  const struct {
    float x, before, xAfter, after;
  } walls[] = {{1, -500, 0, 0}, {0.5f, -11, 0, 0}, {447.5f, 12, 448, 0}, {446, 12, 446.5f, 10}};
  for (const auto& w : walls) {
    Flying(MissionTouchdown, w.x, 100);
    Game.lander.horizontalVelocity = w.before;
    Frame(1.0f);
    EXPECT_EQ(Game.lander.x, w.xAfter) << w.x;
    EXPECT_EQ(Game.lander.horizontalVelocity, w.after) << w.x;
  }
}

// The jets push by 25 a frame while the speed is inside 1200 either way, the field's edges
// stop the lander but leave its speed, and an empty tank pushes nothing.
TEST_F(Flight, SideJetLimitsAndTheEdges) {
  const struct {
    std::int32_t jet;
    float x, before, xAfter, after;
  } cases[] = {
      {SideJetRight, 100, 1175, 102.4f, 1200},  {SideJetRight, 100, 1190, 102.43f, 1215},
      {SideJetRight, 100, 1200, 102.4f, 1200},  {SideJetLeft, 100, -1175, 97.6f, -1200},
      {SideJetLeft, 100, -1190, 97.57f, -1215}, {SideJetLeft, 100, -1200, 97.6f, -1200},
      {SideJetRight, 446, 1200, 448, 1200},     {SideJetLeft, 1.5f, -1200, 0, -1200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.before);
    Flying(MissionTouchdown, c.x, 100);
    Game.sideJet = c.jet;
    Game.lander.horizontalVelocity = c.before;
    Frame(kTick);
    EXPECT_EQ(Game.lander.horizontalVelocity, c.after);
    EXPECT_NEAR(Game.lander.x, c.xAfter, 1e-3);
    EXPECT_FLOAT_EQ(Game.lander.fuel, 299.0f);
  }
  Flying(MissionTouchdown, 100, 100);
  Game.lander.fuel = 0;
  Game.sideJet = SideJetLeft;
  Frame(kTick);
  EXPECT_EQ(Game.lander.horizontalVelocity, 0.0f);
  EXPECT_EQ(Game.sideJet, SideJetNone);
  EXPECT_FALSE(Visible(RightBurnerSlot));
}

// A landing needs x strictly between padX and padX + 28 and a velocity of at least -300. With the
// pad at 100, both 100 and 128 fail while 100.5 and 127.9 pass. A velocity of exactly -300 passes
// although a tick of gravity would make it -312, so the speed that is judged has no gravity of
// this frame in it.
TEST_F(Flight, GroundContactRules) {
  const struct {
    float x, velocity;
    std::int32_t round;
  } cases[] = {
      {120, -300, RoundSuccess},     {120, -300.5f, RoundFailure}, {100, 0, RoundFailure},
      {128, 0, RoundFailure},        {100.5f, -10, RoundSuccess},  {127.9f, -299, RoundSuccess},
      {300, -100, RoundFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.velocity);
    // 652 is the ground line, so the contact rules apply in the very next frame.
    Flying(MissionTouchdown, c.x, 652);
    Game.padX = 100;
    Game.lander.verticalVelocity = c.velocity;
    ClearSounds();
    Frame(kTick);
    EXPECT_EQ(Game.round, c.round);
    if (c.round == RoundSuccess) {
      EXPECT_EQ(Game.level, 1);
      EXPECT_EQ(Game.lander.verticalVelocity, 0.0f);
      // The whole list is compared, so the order counts and an extra sound fails the test too.
      EXPECT_EQ(Sounds, (std::vector<SoundEvent>{Played(SoundTouchdown), Stopped(SoundBackground),
                                                 Played(SoundSuccessMusic, false)}));
      EXPECT_TRUE(Visible(SuccessSlot));
      EXPECT_TRUE(Visible(PromoteSlot));
      EXPECT_TRUE(Visible(PromotionSlots + 5));  // rank 6 of 7 at level 1
      EXPECT_FALSE(Visible(PromotionSlots + 6));
      EXPECT_TRUE(Visible(NextMissionSlot));
      EXPECT_FALSE(Visible(StartButtonSlot));
      EXPECT_TRUE(Visible(RankSlots + 5));
      EXPECT_FALSE(Visible(RankSlots + 6));
    } else {
      EXPECT_EQ(Game.level, 0);
      EXPECT_EQ(Sounds, (std::vector<SoundEvent>{Played(SoundCrash), Stopped(SoundBackground)}));
      EXPECT_TRUE(Visible(FailureSlot));
      EXPECT_TRUE(Visible(StartButtonSlot));
    }
    // A landed lander rests: nothing more happens on the next frames.
    ClearSounds();
    Frames(3, kTick);
    EXPECT_EQ(Game.round, c.round);
    EXPECT_EQ(Game.level, c.round == RoundSuccess ? 1 : 0);
    EXPECT_EQ(CountPlays(SoundTouchdown), 0);
    // A success raised the level to 1, and the next row counts from 0 again.
    Game.level = 0;
  }
}

TEST_F(Flight, LevelSkipMarkerMakesTheFirstLandingTheSixth) {
  std::filesystem::create_directories("dat");
  // The file is empty: its presence alone makes the landing jump to level 6. The path is relative
  // to the working directory.
  std::ofstream("dat/level2.dat") << "";
  Flying(MissionTouchdown, 120, 652);
  Game.padX = 100;
  Frame(kTick);
  // Level 6 closes the touchdown missions, so the docking picture and the start music replace the
  // promotion and the success music.
  EXPECT_EQ(Game.level, 6);
  EXPECT_EQ(CountPlays(SoundStartMusic), 1);
  EXPECT_EQ(CountPlays(SoundSuccessMusic), 0);
  EXPECT_TRUE(Visible(DockingSlot));
  EXPECT_TRUE(Visible(NextMissionSlot));
  EXPECT_FALSE(Visible(PromoteSlot));
  // Rank pictures run backwards as the level rises, at index 6 - level: index 5 at level 1 and
  // index 0 here.
  EXPECT_TRUE(Visible(RankSlots));
}

TEST_F(Flight, SixLandingsThenDockingThenEvacuation) {
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    // The first round is started by the button, the later ones by the space bar, which goes on
    // from a success.
    if (round == 0) {
      ClickStart();
    } else {
      Message(os::WM_KEYDOWN, 32);
    }
    // One frame for each of the four countdown steps; longer frames would not finish it sooner.
    Frames(4, 1.0f);
    ASSERT_EQ(Game.controlsOn, 1);
    // Put the lander over the pad and let it down softly.
    Game.lander.x = Game.padX + 14;
    Game.lander.y = 640;
    // From rest, the 12 pixels to the ground take about 15 ticks and end near -180, well inside
    // the -300 limit. The bound of 30 ends the loop if no contact comes.
    for (int i = 0; i < 30 && Game.round == RoundRunning; ++i) Frame(kTick);
    ASSERT_EQ(Game.round, RoundSuccess);
    EXPECT_EQ(Game.level, round + 1);
  }
  EXPECT_TRUE(Visible(DockingSlot));
  // At level 6 the same key leads to the docking stage instead of a further touchdown. Its station
  // is shown, but the asteroid and the people are not.
  Message(os::WM_KEYDOWN, 32);
  EXPECT_EQ(Game.stage, MissionDocking);
  Frames(4, 1.0f);
  EXPECT_EQ(PictureOf(LanderSlot), Game.landerLooks[6]);
  EXPECT_TRUE(Visible(StationSlot));
  EXPECT_FALSE(Visible(AsteroidSlot));
  EXPECT_FALSE(Visible(PeopleSlots));
}

// In the docking stage the pad is a stop on the way: touching it leaves the round running and
// fills the tank to 500, more than the 300 a flight in these tests begins with.
TEST_F(Flight, DockingPadRefuelsAndLetsTheLanderTakeOff) {
  Flying(MissionDocking, 120, 652);
  SetUpStationAndAsteroid();
  Game.padX = 100;
  Game.lander.fuel = 40;
  Game.lander.horizontalVelocity = 30;
  Frame(kTick);
  EXPECT_EQ(Game.round, RoundRunning);
  EXPECT_EQ(Game.lander.fuel, 500.0f);
  EXPECT_EQ(CountPlays(SoundTouchdown), 1);
  EXPECT_NE(Game.lander.horizontalVelocity, 0.0f);  // kept in this stage
  Game.engineOn = 1;
  Frame(kTick);
  // Take-off lifts by a whole pixel. The normal climb would not leave the ground line in this
  // frame, because it moves by the old velocity.
  EXPECT_EQ(Game.lander.y, 651.0f);
  EXPECT_EQ(Game.round, RoundRunning);
}

// Lander 32 x 32 against the station 103 x 42 at (100, 100): deck line 111, zone 122..176.
TEST_F(Flight, StationContactRules) {
  const struct {
    float x, bottom, velocity;
    enum { None, Dock, Collide } result;
    std::int32_t counterAfter;
  } cases[] = {
      {130, 110, -100, decltype(cases[0].result)::None, 5},
      {130, 111, -100, decltype(cases[0].result)::Dock, 5},
      {130, 117, -500, decltype(cases[0].result)::Dock, 5},
      {130, 118, -100, decltype(cases[0].result)::None, 5},     // 7 below: neither
      {130, 119, -100, decltype(cases[0].result)::Collide, 6},  // 8 below
      {121, 105, -100, decltype(cases[0].result)::Collide, 6},  // off the zone on the left
      {145, 111, -100, decltype(cases[0].result)::Collide, 6},  // right edge 177 > 176
      {130, 111, -501, decltype(cases[0].result)::Collide, 1001},
      {300, 111, -100, decltype(cases[0].result)::None, 5},     // apart
      {122, 111, -100, decltype(cases[0].result)::Dock, 5},     // left edge on the zone's
      {144, 111, -100, decltype(cases[0].result)::Dock, 5},     // right edge 176 on its end
      // Touching counts as contact: on each side, outside the zone.
      {68, 120, -100, decltype(cases[0].result)::Collide, 6},   // right edge 100
      {67, 120, -100, decltype(cases[0].result)::None, 5},
      {203, 120, -100, decltype(cases[0].result)::Collide, 6},  // left edge 203
      {204, 120, -100, decltype(cases[0].result)::None, 5},
      {110, 100, -100, decltype(cases[0].result)::Collide, 6},  // bottom on the top 100
      {110, 99, -100, decltype(cases[0].result)::None, 5},
      {130, 174, -100, decltype(cases[0].result)::Collide, 6},  // top on the bottom 142
      {130, 175, -100, decltype(cases[0].result)::None, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.bottom << " " << c.velocity);
    Flying(MissionDocking, c.x, 300);
    Game.docked = 0;
    Game.collisionCounter = 5;
    Game.lander.verticalVelocity = c.velocity;
    Game.lander.fuel = 100;
    MoveSlot(StationSlot, 100, 100);
    MoveSlot(LanderSlot, c.x, c.bottom - 32);
    ClearSounds();
    DebugText.clear();
    CheckStationContact();
    EXPECT_EQ(Game.collisionCounter, c.counterAfter);
    switch (c.result) {
      case decltype(c.result)::None:
        EXPECT_EQ(Game.round, RoundRunning);
        EXPECT_EQ(Game.docked, 0);
        EXPECT_TRUE(Sounds.empty());
        break;
      case decltype(c.result)::Dock:
        EXPECT_EQ(Game.round, RoundSuccess);
        EXPECT_EQ(Game.docked, 1);
        EXPECT_EQ(Game.lander.verticalVelocity, 0.0f);
        EXPECT_EQ(Sounds, (std::vector<SoundEvent>{Played(SoundTouchdown), Stopped(SoundBackground),
                                                   Played(SoundSuccessMusic, false)}));
        break;
      case decltype(c.result)::Collide:
        EXPECT_EQ(Game.round, RoundFailure);
        EXPECT_EQ(Game.crashPending, 1);
        EXPECT_EQ(Game.lander.fuel, 0.0f);
        EXPECT_EQ(DebugText, "Collision: " + std::to_string(c.counterAfter - 1) + " \n");
        EXPECT_EQ(Sounds, (std::vector<SoundEvent>{Played(SoundCrash)}));
        break;
    }
  }
}

// Each pass docks, takes one person aboard, and lands him on the pad. Docking leaves the round
// running here, unlike in the docking stage, and the third delivery ends it.
TEST_F(Flight, EvacuationCarriesThreePeopleOneAtATime) {
  Flying(MissionEvacuation, 130, 300);
  SetUpStationAndAsteroid();
  Game.padX = 200;
  for (int person = 0; person < 3; ++person) {
    SCOPED_TRACE(person);
    // Dock: the lander sits 3 pixels into the deck and is set onto it.
    MoveSlot(StationSlot, 100, 100);
    // The bottom edge is at 114 and the deck line at 111, so the 3 pixels are taken off the
    // lander's own height: 400 becomes 397.
    MoveSlot(LanderSlot, 130, 114 - 32);
    Game.lander.y = 400;
    Game.lander.verticalVelocity = -50;
    ClearSounds();
    CheckStationContact();
    EXPECT_EQ(Game.docked, 1);
    EXPECT_EQ(Game.round, RoundRunning);
    EXPECT_EQ(Game.lander.y, 397.0f);
    EXPECT_EQ(Game.peopleOnStation, 2 - person);
    EXPECT_EQ(Game.onBoard, 1);
    EXPECT_EQ(CountPlays(SoundTouchdown), 1);
    // MoveSlot placed the picture alone; the frame works from the station's own position.
    Game.stationY = 100;
    Frame(kTick);
    // The people left on the station fill the slots from the front: two are shown after the first
    // docking, then one, then none.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Visible(PeopleSlots + i), i < 2 - person) << i;

    // Docked: the station stands still and the lander with it.
    const float sx = Game.stationX;
    Frame(kTick);
    EXPECT_EQ(Game.stationX, sx);
    EXPECT_EQ(Game.lander.y, 397.0f);

    // Drop him at the pad.
    Game.docked = 0;
    Game.lander.x = 215;
    Game.lander.y = 652;
    Game.lander.verticalVelocity = -100;
    // Far to the right of the lander, so that no hit fails the round during the delivery.
    Game.asteroidX = 500;
    ClearSounds();
    Frame(kTick);
    EXPECT_EQ(Game.onBoard, 0);
    EXPECT_EQ(Game.delivered, person + 1);
    EXPECT_EQ(Game.lander.verticalVelocity, 0.0f);
    if (person < 2) {
      EXPECT_EQ(Game.round, RoundRunning);
      EXPECT_EQ(CountPlays(SoundSuccessMusic), 1);
    } else {
      EXPECT_EQ(Game.round, RoundSuccess);
      EXPECT_EQ(CountPlays(SoundStartMusic), 1);
      EXPECT_TRUE(Visible(CongratsSlot));
      EXPECT_TRUE(Visible(StartButtonSlot));
    }
  }
}

TEST_F(Flight, SinkingStationIsLostWithoutCrashPictures) {
  Flying(MissionEvacuation, 224, 300);
  SetUpStationAndAsteroid();
  // The station sinks one pixel a second, so one tick adds 0.04 and carries it past 535, where it
  // is lost.
  Game.stationY = 534.99f;
  Frame(kTick);
  EXPECT_EQ(Game.stationLost, 1);
  EXPECT_EQ(Game.round, RoundFailure);
  EXPECT_EQ(Game.lander.verticalVelocity, 0.0f);
  // Two seconds would be ample for crash pictures, but the lander itself is intact and the picture
  // index stays at 0.
  Frames(20, 0.1f);
  EXPECT_EQ(Game.crashFrame, 0);
  EXPECT_FALSE(Visible(StationSlot));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Visible(PeopleSlots + i));
  EXPECT_TRUE(Visible(StartButtonSlot));

  // A new run from the start button gets a station again in its docking stage.
  ClickStart();
  EXPECT_EQ(Game.stationLost, 0);
  // Level 6 with a success is the state after the last touchdown, so the space bar leads straight
  // to the docking stage.
  Game.level = 6;
  Game.round = RoundSuccess;
  Message(os::WM_KEYDOWN, 32);
  Frame(0.1f);
  EXPECT_TRUE(Visible(StationSlot));
}

TEST_F(Flight, StationSinkingAfterTheEvacuationKeepsTheSuccess) {
  Flying(MissionEvacuation, 215, 652);
  SetUpStationAndAsteroid();
  Game.padX = 200;
  Game.round = RoundSuccess;
  // The same tick that loses the station in a running round must not turn a finished one into a
  // failure.
  Game.stationY = 534.99f;
  ClearSounds();
  Frames(3, kTick);
  EXPECT_EQ(Game.round, RoundSuccess);
  EXPECT_EQ(Game.stationLost, 0);
  EXPECT_EQ(CountPlays(SoundCrash), 0);
  EXPECT_TRUE(Visible(CongratsSlot));
  EXPECT_FALSE(Visible(FailureSlot));
}

TEST_F(Flight, StationDriftsRightAndWrapsAround) {
  Game.stage = MissionDocking;
  Game.stationX = 0;
  Game.stationY = 100;
  MoveStation(0.5f);
  EXPECT_FLOAT_EQ(Game.stationX, 10.0f);
  EXPECT_FLOAT_EQ(Game.stationY, 100.0f);  // sinks only in the evacuation
  Game.stage = MissionEvacuation;
  Game.stationX = 529;
  MoveStation(1.0f);
  EXPECT_EQ(Game.stationX, -105.0f);
  EXPECT_FLOAT_EQ(Game.stationY, 101.0f);

  // It starts again from the left on reaching 530, and is lost on reaching 535.
  const struct {
    float x, y, xAfter;
    bool lost;
  } limits[] = {{524.5f, 0, 529.5f, false}, {525, 0, -105, false},
                {0, 534.4f, 0, false},      {0, 534.5f, 0, true}};
  for (const auto& c : limits) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
    Game.round = RoundRunning;
    Game.stationLost = 0;
    Game.stationX = c.x;
    Game.stationY = c.y;
    MoveStation(0.5f);
    EXPECT_EQ(Game.stationLost, c.lost ? 1 : 0);
    EXPECT_EQ(Game.round, c.lost ? RoundFailure : RoundRunning);
    if (c.y == 0) {
      EXPECT_FLOAT_EQ(Game.stationX, c.xAfter);
    }
  }
}

TEST_F(Flight, AsteroidCrossesAndHitsWithAShrunkRectangle) {
  Game.asteroidX = 100;
  Game.asteroidY = 100;
  MoveAsteroid(1.0f);
  EXPECT_FLOAT_EQ(Game.asteroidX, 70.0f);
  Game.asteroidX = -49;
  MoveAsteroid(0.1f);
  EXPECT_EQ(Game.asteroidX, 500.0f);
  EXPECT_GE(Game.asteroidY, 50.0f);
  EXPECT_LT(Game.asteroidY, 350.0f);
  // Reaching -50 exactly starts it again (at 20 pixels a second at the height 0).
  Game.asteroidY = 0;
  Game.asteroidX = -39.5f;
  MoveAsteroid(0.5f);
  EXPECT_EQ(Game.asteroidX, -49.5f);
  Game.asteroidY = 0;
  Game.asteroidX = -40;
  MoveAsteroid(0.5f);
  EXPECT_EQ(Game.asteroidX, 500.0f);

  const struct {
    float x, y;
    bool hit;
  } cases[] = {{74, 100, false}, {75, 100, true},  {133, 100, true}, {134, 100, false},
               {100, 74, false}, {100, 75, true},  {100, 133, true}, {100, 134, false}};
  for (const auto& c : cases) {
    Flying(MissionEvacuation, c.x, 300);
    Game.collisionCounter = 2;
    MoveSlot(AsteroidSlot, 100, 100);  // 100..140, 107..133 shrunk
    MoveSlot(LanderSlot, c.x, c.y);
    DebugText.clear();
    CheckAsteroidHit();
    EXPECT_EQ(Game.round, c.hit ? RoundFailure : RoundRunning) << c.x << " " << c.y;
    EXPECT_EQ(DebugText, c.hit ? "Asteroid: 3 \n" : "") << c.x << " " << c.y;
  }
}

// The random draws of the field cover their whole ranges and nothing beyond: the pad's left
// edge 0..419 (a round's start and the evacuation's), the stars' places 0..479 and 0..799,
// the asteroid's first height 50..69 and its later ones 50..349.
TEST_F(Flight, RandomPlacesReachBothEndsOfTheirRanges) {
  struct Range {
    float low = 1e9f, high = -1e9f;
    void Add(float v) {
      low = std::min(low, v);
      high = std::max(high, v);
    }
  } pad, evacuationPad, starX, starY, firstHeight, laterHeight;
  os::SeedRandom(5);
  for (int i = 0; i < 20000; ++i) {
    ClickStart();
    pad.Add(Game.padX);
    Game.level = 6;
    Game.stage = MissionDocking;
    Game.round = RoundSuccess;
    KeyDown(32);
    evacuationPad.Add(Game.padX);
    firstHeight.Add(Game.asteroidY);
    Game.asteroidX = -50;
    MoveAsteroid(0.0f);
    laterHeight.Add(Game.asteroidY);
  }
  for (int i = 0; i < 40; ++i) {
    StartNewGame();
    for (const StarField& s : Game.stars) {
      starX.Add(s.x);
      starY.Add(s.y);
    }
  }
  const struct {
    const char* what;
    Range range;
    float low, high;
  } cases[] = {{"pad", pad, 0, 419},           {"evacuation pad", evacuationPad, 0, 419},
               {"star x", starX, 0, 479},       {"star y", starY, 0, 799},
               {"first height", firstHeight, 50, 69}, {"later height", laterHeight, 50, 349}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.range.low, c.low) << c.what;
    EXPECT_EQ(c.range.high, c.high) << c.what;
  }
}

TEST_F(Flight, PeopleAndAsteroidAnimateOnlyInsideTheBand) {
  Flying(MissionEvacuation, 224, 300);
  SetUpStationAndAsteroid();
  Game.stationY = 100;
  Game.asteroidX = 300;
  Game.asteroidY = 100;
  // The index runs one ahead of the picture on screen, because it is advanced right after the
  // picture is set.
  Frame(0.0f);  // both timers start at 0: first picture shown, then the next one due
  EXPECT_EQ(PictureOf(AsteroidSlot), Game.asteroidFrames[0]);
  EXPECT_EQ(Game.asteroidFrame, 1);
  EXPECT_EQ(PictureOf(PeopleSlots + 1), Game.peopleFrames[1]);
  EXPECT_EQ(Game.people[1].frame, 2);
  Frame(0.05f);
  EXPECT_EQ(Game.asteroidFrame, 1);
  // 0.1 seconds in total are enough for the asteroid but not for the people, who have changed by
  // 0.21.
  Frame(0.05f);
  EXPECT_EQ(Game.asteroidFrame, 2);
  EXPECT_EQ(Game.people[1].frame, 2);
  Frame(0.11f);
  EXPECT_EQ(Game.people[1].frame, 0);  // wraps after the third picture

  // Lander high up: the asteroid is drawn 267 - y lower, out of the band, and rests.
  Game.lander.y = 0;
  Game.asteroidY = 400;
  Game.asteroidX = 300;
  const std::int32_t frame = Game.asteroidFrame;
  Frame(0.5f);
  EXPECT_FALSE(Visible(AsteroidSlot));
  EXPECT_EQ(Game.asteroidFrame, frame);
}

TEST_F(Flight, CrashPicturesAdvanceAfterEachSixteenthOfASecond) {
  Flying(MissionTouchdown, 10, 652);
  Game.padX = 200;
  Game.lander.verticalVelocity = -100;
  Frame(kTick);
  ASSERT_EQ(Game.round, RoundFailure);
  EXPECT_EQ(Game.crashFrame, 0);
  // The contact frame may have counted already, so the limit is measured from zero.
  Game.crashTimer = 0;
  Frame(0.0625f);  // not more than a sixteenth
  EXPECT_EQ(Game.crashFrame, 0);
  // The sixteenth just spent is cleared. From here 0.07 is one step per frame; even a carried rest
  // of 0.0075 a frame would not add up to an extra step in seven frames.
  Game.crashTimer = 0;
  for (int frame = 1; frame <= 7; ++frame) {
    Frame(0.07f);
    EXPECT_EQ(Game.crashFrame, frame);
    EXPECT_EQ(PictureOf(LanderSlot), Pool(("textures\\clander" + std::to_string(frame + 1) + ".tga").c_str()));
  }
  // The last index is 7, and the sequence stays on that picture instead of starting over.
  Frames(5, 0.1f);
  EXPECT_EQ(Game.crashFrame, 7);
  EXPECT_EQ(CountPlays(SoundCrash), 1);
}

TEST_F(Flight, ViewScrollsAboveTheSeamAndStandsBelowIt) {
  const struct {
    float y;
    float landerTop, groundTop;
    bool groundShown;
  } cases[] = {{100, 160, 0, false},   {235, 160, 0, false},   {235.5f, 160, 599, true},
               {236, 160, 599, true},   {267, 160, 568, true},  {400, 293, 568, true},
               {500, 393, 568, true},   {500.5f, 393, 568, true}, {-200, 160, 0, false},
               {-200.5f, 160, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y);
    Flying(MissionTouchdown, 50, c.y);
    Game.padX = 300;
    Game.engineOn = 1;
    Game.lander.fuel = 0.5f;  // no height change this frame
    Frame(kTick);
    ASSERT_EQ(Game.lander.y, c.y);
    EXPECT_EQ(S(LanderSlot)->bounds.top, static_cast<int>(c.landerTop));
    EXPECT_EQ(Visible(GroundSlot), c.groundShown);
    EXPECT_EQ(Visible(PadSlot), c.groundShown);
    if (c.groundShown) {
      EXPECT_EQ(S(GroundSlot)->bounds.top, static_cast<int>(c.groundTop));
      EXPECT_EQ(S(PadSlot)->bounds.top, static_cast<int>(c.groundTop) + 5);
      EXPECT_EQ(S(PadSlot)->bounds.left, 300);
    }
    const float earth = 400 - c.y;
    EXPECT_EQ(Visible(EarthSlot), earth >= -100 && earth <= 600);
    // Stars of the far layer scroll a third of the near one's way.
    const int star = 400;
    const float sy = Game.stars[star].y - c.y / 3.0f;
    EXPECT_EQ(Visible(StarSlots + star), sy >= 0 && sy <= 600);
    if (Visible(StarSlots + star)) {
      EXPECT_EQ(S(StarSlots + star)->bounds.top, static_cast<int>(sy));
    }
  }
}

// Star i of layer n (i below 166: 1, below 332: 2, else 3) is drawn min(y, 512) / n above
// its place, and shown from screen y 0 to 600, both ends included.
TEST_F(Flight, StarsScrollByLayerUpToTheLimit) {
  const struct {
    int star;
    float starY, landerY;
    bool shown;
    int top;
  } cases[] = {
      {165, 700, 511, true, 189}, {165, 700, 512, true, 188},     {165, 700, 600, true, 188},
      {166, 700, 600, true, 444}, {331, 700, 600, true, 444},     {332, 700, 600, true, 529},
      {332, 700, 300, true, 600}, {332, 700.5f, 300, false, 0},   {165, 512, 600, true, 0},
      {165, 511.5f, 600, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.star << " " << c.starY << " " << c.landerY);
    Flying(MissionTouchdown, 50, c.landerY);
    Game.engineOn = 1;
    Game.lander.fuel = 0.5f;  // no height change this frame
    Game.stars[c.star].y = c.starY;
    Frame(kTick);
    ASSERT_EQ(Game.lander.y, c.landerY);
    EXPECT_EQ(Visible(StarSlots + c.star), c.shown);
    if (c.shown) {
      EXPECT_EQ(S(StarSlots + c.star)->bounds.top, c.top);
    }
  }
}

// A person and the asteroid are drawn while their screen y is within -100..600, both ends
// included.
TEST_F(Flight, PeopleAndAsteroidBandIncludesItsEnds) {
  const struct {
    float screenY;
    bool shown;
  } cases[] = {{-100.5f, false}, {-100, true}, {600, true}, {600.5f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screenY);
    Flying(MissionEvacuation, 224, 0);  // above the seam: they are drawn 267 lower
    SetUpStationAndAsteroid();
    Game.stationX = 100;
    Game.stationY = c.screenY + 15 - 267;  // the first person stands 15 above its top
    Game.asteroidX = 400;
    Game.asteroidY = c.screenY - 267;
    Frame(0.0f);
    EXPECT_EQ(Visible(PeopleSlots), c.shown);
    EXPECT_EQ(Visible(AsteroidSlot), c.shown);
  }
}

// The numbers are the values rounded to whole units (a half to the even neighbour, as the
// C library prints "%1.0f"); the colours follow the values themselves: the fuel is red at 30
// and below, the velocity below -300.
TEST_F(Flight, HeadsUpNumbersRoundWhileTheirColoursTakeTheExactValue) {
  const struct {
    float y, fuel, velocity;
    const char *altitude, *fuelText, *velocityText;
    bool fuelRed, velocityRed;
  } cases[] = {
      {100, 30.6f, 0, "552", "31", "0", false, false},
      {100, 30.5f, 0, "552", "30", "0", false, false},
      {100, 30.4f, 0, "552", "30", "0", false, false},
      {100, 30, -300, "552", "30", "-300", true, false},
      {100, 29.99f, -299.5f, "552", "30", "-300", true, false},
      {100, 29.5f, -300.5f, "552", "30", "-300", true, true},
      {652.4f, 0, -1200, "0", "0", "-1200", true, true},  // altitude -0.4, not shown
      {652.6f, 500, 1200, "0", "500", "1200", false, false},
      {-10, 300, 0, "662", "300", "0", false, false},  // risen above the top of the zone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << " " << c.fuel << " " << c.velocity);
    Flying(MissionTouchdown, 50, c.y);
    Game.controlsOn = 0;  // the display alone
    Game.lander.fuel = c.fuel;
    Game.lander.verticalVelocity = c.velocity;
    Frame(0.0f);
    EXPECT_STREQ(S(AltitudeNumberSlot)->text, c.altitude);
    EXPECT_STREQ(S(FuelNumberSlot)->text, c.fuelText);
    EXPECT_STREQ(S(VelocityNumberSlot)->text, c.velocityText);
    const auto px = Render();
    EXPECT_EQ(CountNear(px, 640, 196, 720, 216, 255, 0, 0) > 0, c.fuelRed);
    EXPECT_EQ(CountNear(px, 640, 216, 720, 236, 255, 0, 0) > 0, c.velocityRed);
  }
}

TEST_F(Flight, BurnersShowForTheFiringJets) {
  StartFlying();
  KeyDown(kDown);
  KeyDown(kLeft);
  Frame(kTick);
  EXPECT_TRUE(Visible(BottomBurnerSlot));
  EXPECT_TRUE(Visible(RightBurnerSlot));  // pushing left fires on the right
  EXPECT_FALSE(Visible(LeftBurnerSlot));
  EXPECT_EQ(S(RightBurnerSlot)->bounds.left, static_cast<int>(Game.lander.x + 30));
  KeyUp(kDown);
  // The left key is still held, so the later press decides which side fires.
  KeyDown(kRight);
  Frame(kTick);
  EXPECT_FALSE(Visible(BottomBurnerSlot));
  EXPECT_TRUE(Visible(LeftBurnerSlot));
  EXPECT_FALSE(Visible(RightBurnerSlot));
}

// Numbers are rounded: 652 - 100.4 = 551.6 shows as 552, and -299.6 as -300. Frames of zero length
// refresh the display without burning fuel or changing speed. The warning begins at 30 units, so
// 31 stays white and silent.
TEST_F(Flight, HeadsUpNumbersAndTheLowFuelWarning) {
  Flying(MissionTouchdown, 50, 100.4f);
  Game.level = 2;
  Game.lander.fuel = 31;
  Game.lander.verticalVelocity = -299.6f;
  Game.engineOn = 1;
  ClearSounds();
  Frame(0.0f);
  EXPECT_STREQ(S(AltitudeNumberSlot)->text, "552");
  EXPECT_STREQ(S(FuelNumberSlot)->text, "31");
  EXPECT_STREQ(S(VelocityNumberSlot)->text, "-300");
  EXPECT_STREQ(S(LevelNumberSlot)->text, "2");
  EXPECT_EQ(S(FuelNumberSlot)->bounds.left, 640);
  EXPECT_EQ(CountPlays(SoundBleep), 0);
  auto px = Render();
  EXPECT_EQ(CountNear(px, 640, 196, 720, 216, 255, 0, 0), 0);
  EXPECT_GT(CountNear(px, 640, 196, 720, 216, 255, 255, 255), 0);

  Game.lander.fuel = 30;
  Game.lander.verticalVelocity = -301;
  Frame(0.0f);
  EXPECT_EQ(CountPlays(SoundBleep), 1);
  px = Render();
  EXPECT_GT(CountNear(px, 640, 196, 720, 216, 255, 0, 0), 0);  // fuel in red
  EXPECT_GT(CountNear(px, 640, 216, 720, 236, 255, 0, 0), 0);  // falling too fast
  EXPECT_EQ(CountNear(px, 640, 246, 720, 266, 255, 0, 0), 0);  // level stays white

  // The tank still holds 30, but the warning sounds only while the round is running.
  Game.round = RoundFailure;
  ClearSounds();
  Frame(0.0f);
  EXPECT_EQ(CountPlays(SoundBleep), 0);

  Game.lander.y = 700;  // below the ground line the altitude stays at 0
  Frame(0.0f);
  EXPECT_STREQ(S(AltitudeNumberSlot)->text, "0");
}

TEST_F(Flight, WreckInTheAirFallsToTheGround) {
  Flying(MissionEvacuation, 100, 300);
  SetUpStationAndAsteroid();
  MoveSlot(AsteroidSlot, 100, 100);
  MoveSlot(LanderSlot, 100, 100);
  CheckAsteroidHit();
  ASSERT_EQ(Game.round, RoundFailure);
  // The 352 pixels to the ground take fewer than 80 ticks from rest, so 200 leave time to see that
  // the contact does not change the result.
  Frames(200, kTick);
  EXPECT_GE(Game.lander.y, 652.0f);
  EXPECT_EQ(Game.round, RoundFailure);
}

// A failed round stays failed when the wreck comes to rest on the pad with a person aboard.
TEST_F(Flight, WreckOnThePadIsNoDelivery) {
  Flying(MissionEvacuation, 215, 652);
  Game.padX = 200;
  Game.round = RoundFailure;
  Game.onBoard = 1;
  Game.delivered = 2;
  Game.asteroidX = 500;
  Frame(kTick);
  EXPECT_EQ(Game.round, RoundFailure);
}

class EmptyPool : public GameScreenTest {
 protected:
  // Replaces the base SetUp without calling it, so this one call has to prepare the whole screen.
  void SetUp() override { SetUpScreen(false); }
};

TEST_F(EmptyPool, MissingPicturesNeverCrashTheGame) {
  // A picture that was not found is stored as MeshPoolSize, so code using these indices has to
  // check for it first.
  EXPECT_EQ(Game.landerLooks[0], MeshPoolSize);
  EXPECT_EQ(Game.crashFrames[3], MeshPoolSize);
  ClickStart();
  Frames(4, 1.0f);
  Flying(MissionTouchdown, 100, 300);
  KeyDown(kDown);
  KeyDown(kLeft);
  Frames(30, kTick);
  Game.lander.y = 652;
  // Far beyond the -300 limit, so the landing fails wherever the pad is, and the next two seconds
  // run through the missing crash pictures.
  Game.lander.verticalVelocity = -1000;
  Frames(20, 0.1f);
  EXPECT_EQ(Game.round, RoundFailure);
  Game.level = 6;
  Game.stage = MissionTouchdown;
  Game.round = RoundSuccess;
  Message(os::WM_KEYDOWN, 32);
  Frames(5, 1.0f);
  // Setting the success by hand skips the docking itself; the key then moves on to the evacuation.
  // In both stages four of the five frames end the countdown and the fifth flies.
  Game.round = RoundSuccess;
  Message(os::WM_KEYDOWN, 32);
  EXPECT_EQ(Game.stage, MissionEvacuation);
  Frames(5, 1.0f);
  Frames(10, kTick);
  (void)Render();
}

}  // namespace
}  // namespace gametest
