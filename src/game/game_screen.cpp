// The lander game's screen build, new game, lander reset and controls.
#include "game/game_screen.h"

#include <cstdio>

#include "app/game_app.h"
#include "app/screens.h"
#include "app/util.h"
#include "audio/audio_manager.h"
#include "game/screens_game.h"
#include "media/mesh_object.h"
#include "overlay/slots.h"
#include "platform/os/os.h"

// Builds the sprite screen and turns mouse and key messages into changes of the shared Game
// record. EnterGameScreen registers the callbacks, places the pictures and stores their pool
// entries, then calls StartNewGame, which relies on both. The Start button begins at level 0, and
// the space key moves a won round on to the next level or stage; both reset the lander and then
// start a countdown. The arrow keys only set engineOn and sideJet, which the frame update reads to
// move the lander and burn fuel.
GameState Game = [] {
  GameState g{};
  g.peopleOnStation = 3;
  g.hoverButton = SpriteCount;
  return g;
}();

namespace {

constexpr std::uint32_t KeySpace = 32;
constexpr std::uint32_t KeyLeft = 37;
constexpr std::uint32_t KeyRight = 39;
constexpr std::uint32_t KeyDown = 40;

// In the order of rank1 to rank7, so the index matches both the file number less one and the slot
// offset.
constexpr float RankWidths[7] = {250, 140, 155, 207, 185, 170, 177};

// A picture of the slot table: texture from the pool by name, the whole picture shown.
void Picture(std::int32_t slot, float x, float y, std::int32_t w, std::int32_t h,
             const char* name, bool hidden = false) {
  PictureTextureWidth = w;
  PictureTextureHeight = h;
  ShowPicture(slot, x, y, static_cast<float>(w), static_cast<float>(h), name,
              MakeSourceRect(0, 0, static_cast<float>(w), static_cast<float>(h)), PlaceFromPool);
  // Placing a picture comes first and hiding it second, so the slot is already filled when the
  // game later shows it.
  if (hidden) HideSlot(slot);
}

std::int32_t Lookup(const char* name) {
  char buffer[64];
  // Names are cut at 63 characters, the buffer less its closing zero.
  std::snprintf(buffer, sizeof buffer, "%s", name);
  return FindPoolEntryByName(buffer);
}

// The pattern must hold exactly one %d, as n is the only value passed for it.
std::int32_t LookupNumbered(const char* pattern, int n) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, n);
  return FindPoolEntryByName(buffer);
}

void RankPictures(std::int32_t firstSlot, float x, float y, bool hidden) {
  for (int i = 0; i < 7; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "textures\\rank%d.tga", i + 1);
    Picture(firstSlot + i, x, y, static_cast<std::int32_t>(RankWidths[i]), 20, name, hidden);
  }
}

// Countdown, sounds; the pad moves only when the caller asks.
void StartRound(bool newPad) {
  Game.countdownOn = 1;
  Game.countdownStep = 0;
  Game.round = RoundRunning;
  Game.engineOn = 0;
  Game.crashFrame = 0;
  if (newPad) Game.padX = static_cast<float>(RandomBelow(420));
  PlaySoundSegment(SoundBleep, 0);
  PlayMusicSegment(SoundBackground, 1);
}

// Works only after a success. In each case ResetLander comes before the fuel is set, since it puts
// the fuel back to 300; after a finished evacuation no case applies and the key does nothing.
void HandleSpace() {
  if (Game.round != RoundSuccess) return;
  LanderState& l = Game.lander;
  if (Game.level < 6) {
    Game.controlsOn = 0;
    ResetLander();
    // Each level starts with less: 250 at level 1, 100 at level 4, and at level 5 the extra 25
    // gives 75 instead of 50.
    l.fuel = 300.0f - 50.0f * static_cast<float>(Game.level);
    if (Game.level == 5) l.fuel += 25.0f;
    StartRound(true);
  } else if (Game.stage == MissionTouchdown) {
    Game.controlsOn = 0;
    // The docking stage starts where the last landing ended. The lander still stands on its pad,
    // so the pad must not move either, or the first frame of flight would find it off the pad and
    // fail the round.
    const float keepX = l.x;
    const float keepY = l.y;
    ResetLander();
    l.x = keepX;
    l.y = keepY;
    Game.stage = MissionDocking;
    l.fuel = 300.0f;
    SetUpStationAndAsteroid();
    StartRound(false);
  } else if (Game.stage == MissionDocking) {
    Game.controlsOn = 0;
    ResetLander();
    Game.stage = MissionEvacuation;
    l.fuel = 500.0f;
    SetUpStationAndAsteroid();
    Game.padX = static_cast<float>(RandomBelow(420));
    // An offset of 10 lies inside the 28 pixels TouchGround accepts, and y 652 is ground contact,
    // so the evacuation starts standing on the pad. The pad is already placed, hence no new one
    // below.
    l.x = Game.padX + 10.0f;
    l.y = 652.0f;
    Game.docked = 0;
    Game.peopleOnStation = 3;
    Game.onBoard = 0;
    Game.delivered = 0;
    StartRound(false);
  }
}

void HandleKeyDown(std::uint32_t key) {
  // Must come before the tests below, as the space key acts when the round is over and they let
  // keys through only while it runs.
  if (key == KeySpace) HandleSpace();
  if (Game.controlsOn != 1) return;
  const bool canFire = Game.round == RoundRunning && Game.lander.fuel > 0.0f;
  if (!canFire) return;
  if (key == KeyLeft || key == KeyRight) {
    // One field holds the side jet, so the newer arrow key replaces the other; the main engine has
    // its own flag and can burn at the same time.
    Game.sideJet = key == KeyLeft ? SideJetLeft : SideJetRight;
    PlaySoundSegment(SoundThrust, 1);
  } else if (key == KeyDown) {
    Game.engineOn = 1;
    PlaySoundSegment(SoundBottomThrust, 1);
  }
}

// Not tied to the round or to controlsOn, so a key released at any moment still puts its jet out.
void HandleKeyUp(std::uint32_t key) {
  if (key == KeyDown) {
    if (Game.lander.y == 1.0f) Game.lander.verticalVelocity = 0.0f;
    Game.engineOn = 0;
  } else if (key == KeyLeft || key == KeyRight) {
    Game.sideJet = SideJetNone;
  }
}

void HandleButtonUp() {
  const std::int32_t hit = Application.PickSpriteAtMouse();
  // Starts again from level 0 whatever the state. The people counts are left alone here, because
  // the evacuation stage sets them when it begins.
  if (hit == StartButtonSlot) {
    Game.controlsOn = 0;
    Game.level = 0;
    Game.stage = MissionTouchdown;
    Game.docked = 0;
    Game.stationLost = 0;
    HideSlot(StationSlot);
    ResetLander();
    StartRound(true);
  } else if (hit == ExitButtonSlot) {
    StopSoundSegment(SoundStartMusic);
    StopSoundSegment(SoundSuccessMusic);
    StopSoundSegment(SoundBackground);
    ScreenReady = 0;
    // The close message is only queued, so this handler finishes before the window deals with it.
    os::PostMessage(Application.mainWindow, os::WM_CLOSE, 0, 0);
  }
}

void HandleMouseMove() {
  const std::int32_t hit = Application.PickSpriteAtMouse();
  if (hit == StartButtonSlot || hit == ExitButtonSlot) {
    // The old button is restored only when the pointer has moved to a different one; leaving both
    // buttons restores it in the branch below.
    if (hit != Game.hoverButton) UnhighlightButton(Game.hoverButton);
    HighlightButton(hit);
    Game.hoverButton = hit;
  } else {
    UnhighlightButton(Game.hoverButton);
  }
}

}  // namespace

void EnterGameScreen() {
  SetInputCallback(HandleGameScreenMessage);
  SetUpdateCallback(UpdateGameScreen);

  // The panel starts at the right edge of the 480 wide field. Its slot number is above those of
  // the station and the asteroid, so they slide under it as they leave the field.
  Picture(PanelSlot, 480, 0, 32, 32, "textures\\black.tga");
  StretchSlot(PanelSlot, 480, 0, 800, 600);
  DisableSlotInput(PanelSlot);
  Picture(814, 490, 264, 80, 20, "textures\\rank.tga");
  Picture(811, 492, 194, 71, 20, "textures\\fuel.tga");
  Picture(810, 490, 174, 135, 20, "textures\\altitude.tga");
  Picture(812, 490, 214, 130, 20, "textures\\velocity.tga");
  Picture(813, 490, 244, 110, 20, "textures\\landed.tga");
  RankPictures(RankSlots, 490, 279, false);
  for (int i = 0; i < 3; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "textures\\many%d.tga", i + 1);
    Picture(PeopleSlots + i, 0, 0, 16, 16, name, true);
  }
  for (int i = 0; i < 3; ++i) Game.peopleFrames[i] = LookupNumbered("textures\\many%d.tga", i + 1);
  RankPictures(PromotionSlots, 140, 130, true);
  // Indexed by countdownStep, so the pictures run 3, 2, 1, go.
  Game.countdownPictures[0] = Lookup("textures\\3.tga");
  Game.countdownPictures[1] = Lookup("textures\\2.tga");
  Game.countdownPictures[2] = Lookup("textures\\1.tga");
  Game.countdownPictures[3] = Lookup("textures\\go.tga");
  Picture(CountdownSlot, 185, 200, 113, 32, "textures\\3.tga", true);
  Picture(GameLogoSlot, 520, 0, 213, 110, "interface\\logo.jpg");
  Picture(SuccessSlot, 40, 60, 385, 20, "textures\\success.tga", true);
  Picture(PromoteSlot, 40, 100, 390, 20, "textures\\promote.tga", true);
  Picture(CongratsSlot, 15, 100, 450, 20, "textures\\congrats.tga", true);
  Picture(DockingSlot, 160, 100, 120, 50, "textures\\docking.tga", true);
  Picture(EvacSlot, 160, 100, 170, 50, "textures\\evac.tga", true);
  Picture(FailureSlot, 40, 120, 375, 20, "textures\\failure.tga", true);
  Picture(NextMissionSlot, 75, 180, 314, 33, "textures\\nextm.tga", true);
  Picture(StartButtonSlot, 490, 520, 70, 66, "textures\\startgme.tga");
  Picture(ExitButtonSlot, 670, 520, 95, 49, "textures\\exit.tga");
  // Placed far below the screen until DrawGroundAndPad moves it into view.
  Picture(GroundSlot, 0, 3000, 480, 32, "textures\\land.tga");
  Picture(StationSlot, 0, 0, 103, 42, "textures\\station.tga");
  Picture(LanderSlot, 0, 0, 32, 32, "textures\\lander.tga");
  // Entry 0 has a file name without a number, so only 1 to 6 can come from the pattern.
  Game.landerLooks[0] = Lookup("textures\\lander.tga");
  for (int n = 1; n <= 6; ++n) Game.landerLooks[n] = LookupNumbered("textures\\lander%d.tga", n);
  for (int n = 0; n < 8; ++n) Game.crashFrames[n] = LookupNumbered("textures\\clander%d.tga", n + 1);
  Picture(LeftBurnerSlot, 0, 0, 12, 14, "textures\\lburner.tga", true);
  Picture(RightBurnerSlot, 0, 0, 12, 14, "textures\\rburner.tga", true);
  Picture(BottomBurnerSlot, 0, 0, 32, 32, "textures\\bburner.tga", true);
  Picture(PadSlot, 0, 0, 60, 16, "textures\\platform.tga", true);
  // Every star gets the first picture here; StartNewGame swaps it for the two farther layers.
  for (int i = 0; i < StarCount; ++i) Picture(StarSlots + i, 0, 0, 8, 8, "textures\\star1.tga");
  Picture(EarthSlot, 0, 0, 96, 99, "textures\\earth.tga", true);
  Picture(AsteroidSlot, 0, 0, 40, 40, "textures\\aster1.tga", true);
  for (int n = 0; n < 5; ++n) Game.asteroidFrames[n] = LookupNumbered("textures\\aster%d.tga", n + 1);

  Game.stage = MissionTouchdown;
  Game.docked = 0;
  HideSlot(StationSlot);
  for (int i = 0; i < 3; ++i) HideSlot(PeopleSlots + i);

  StartNewGame();
}

// Sets up the scene but starts no round: the countdown waits for the Start button.
void StartNewGame() {
  GameClock = 0.0f;
  const std::int32_t star2 = Lookup("textures\\star2.tga");
  const std::int32_t star3 = Lookup("textures\\star3.tga");
  for (int i = 0; i < StarCount; ++i) {
    StarField& s = Game.stars[i];
    s.x = static_cast<float>(RandomBelow(480));
    // Heights reach beyond the 600 of the screen, so stars from below come into view as the
    // descent scrolls the field up.
    s.y = static_cast<float>(RandomBelow(800));
    MoveSlot(StarSlots + i, s.x, s.y);
    // The higher limit is tested first, as those stars would also pass the test for 166.
    if (i >= 332) {
      AttachMeshToSlot(StarSlots + i, star3);
    } else if (i >= 166) {
      AttachMeshToSlot(StarSlots + i, star2);
    }
  }
  ResetLander();
  Game.stationLost = 0;
  Game.padX = static_cast<float>(RandomBelow(420));
  // Offsets from the station's corner, with -15 lifting the figures above its top edge. The
  // different first frames keep the three from moving in step.
  Game.people[0] = {2.0f, -15.0f, 0, 0.0f};
  Game.people[1] = {87.0f, -15.0f, 1, 0.0f};
  Game.people[2] = {11.0f, -15.0f, 2, 0.0f};
  Game.asteroidFrame = 0;
  Game.asteroidTimer = 0.0f;
}

// Puts the lander at the top of the field, at rest. Level, stage and round are left to the caller.
void ResetLander() {
  LanderState& l = Game.lander;
  l.x = 224.0f;
  l.y = 0.0f;
  l.fuel = 300.0f;
  l.verticalVelocity = 0.0f;
  l.horizontalVelocity = 0.0f;
  Game.crashTimer = 0.0f;
  AttachMeshToSlot(LanderSlot, Game.landerLooks[0]);
  // Clears all result messages in one run, which depends on the slots from SuccessSlot to EvacSlot
  // being numbered without a gap.
  for (std::int32_t slot = SuccessSlot; slot <= EvacSlot; ++slot) HideSlot(slot);
  for (int i = 0; i < 7; ++i) HideSlot(PromotionSlots + i);
}

// The station waits just left of the field and the asteroid just right of it. In the docking stage
// DrawAsteroid hides the asteroid again on the next frame.
void SetUpStationAndAsteroid() {
  Game.stationX = -105.0f;
  Game.stationY = 0.0f;
  ShowSlotStatic(StationSlot);
  Game.asteroidX = 500.0f;
  Game.asteroidY = static_cast<float>(RandomBelow(20) + 50);
  ShowSlotStatic(AsteroidSlot);
}

void HandleGameScreenMessage(std::int32_t message) {
  switch (static_cast<std::uint32_t>(message)) {
    case os::WM_MOUSEMOVE:
      HandleMouseMove();
      break;
    case os::WM_LBUTTONUP:
      HandleButtonUp();
      break;
    case os::WM_KEYDOWN:
      // The callback receives only the message number, so the key code is read from the
      // MessageParam global.
      HandleKeyDown(MessageParam);
      break;
    case os::WM_KEYUP:
      HandleKeyUp(MessageParam);
      break;
    default:
      break;
  }
}
