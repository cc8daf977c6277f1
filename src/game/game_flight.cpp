// The lander game's frame: countdown, flight, landing and docking rules, crash effects
// and the whole display, redrawn by moving, showing and hiding the screen's sprites.
#include <cstdio>

#include "app/game_app.h"
#include "audio/audio_manager.h"
#include "game/game_screen.h"
#include "overlay/bitmap_font.h"
#include "overlay/slots.h"
#include "overlay/sprite.h"
#include "app/util.h"
#include "platform/os/os.h"

// Advances the lander game by one frame and then redraws it. UpdateLanderGame runs either the
// countdown or the flight, then the crash effects, and last the drawing helpers, which place
// sprites from the shared Game record. Flight handles movement first, then ground, station and
// asteroid contact, and leaves the outcome in Game.round for the later steps. The contact tests
// read sprite bounds that the previous frame's drawing placed, so rules and drawing are linked
// across frames. The speed limits below are whole units while the stored velocities are
// hundredths, so comparisons scale one side by 100.
const FlightConstants Flight = {
    12.0f,   // maxClimb
    -12.0f,  // maxFall
    -3.0f,   // safeTouchdown
    -5.0f,   // safeDocking
    25.0f,   // enginePush
    25.0f,   // sideJetPush
    12.0f,   // gravity
    12.0f,   // maxSideRight
    -12.0f,  // maxSideLeft
    512.0f,  // starScrollLimit
};

namespace {

// The altitude readout reaches 0 at this same y, as 512 + 160 - 20 = 652.
constexpr float GroundY = 652.0f;
// While y is smaller than this, the lander is drawn at a fixed 160 and the ground moves instead.
// The two views meet without a jump, as 267 - 107 = 160.
constexpr float ViewSeam = 267.0f;
// The field is 480 wide and the lander picture 32, so 448 keeps its right edge inside.
constexpr float MaxLanderX = 448.0f;

bool RoundRuns() { return Game.round == RoundRunning; }

// The level as an index into the tables of seven looks and ranks.
int LevelIndex() { return Game.level < 0 ? 0 : Game.level > 6 ? 6 : Game.level; }

// Shift of the things that stand on the ground while the lander is above the seam.
float SeamShift() {
  // At y 240 the result is 27, so the ground at 568 is drawn at 595; from 267 on nothing shifts.
  const float y = Game.lander.y;
  return y < ViewSeam ? ViewSeam - y : 0.0f;
}

// The pointer leads into the sprite itself and is null for an empty slot; both contact tests then
// skip their check.
const SpriteBounds* BoundsOf(std::int32_t slot) {
  Sprite* s = Application.sprites[slot];
  return s != nullptr ? &s->bounds : nullptr;
}

void DebugLine(const char* format, std::int32_t value) {
  char line[256];
  std::snprintf(line, sizeof line, format, value);
  os::DebugOutput(line);
}

// Crash in the air, used for station and asteroid contact. The empty tank keeps the jets from
// firing again, so the wreck falls by gravity, and crashPending lets RunCrashEffects start the
// animation later in the same frame.
void Crash() {
  LanderState& l = Game.lander;
  l.horizontalVelocity = 0.0f;
  l.fuel = 0.0f;
  Game.crashPending = 1;
  l.verticalVelocity = 0.0f;
  PlaySoundSegment(SoundCrash, 0);
  Game.round = RoundFailure;
}

void RunCountdown(float dt) {
  // ResetLander puts back the first look, so the look of the current level has to be attached
  // again here.
  AttachMeshToSlot(LanderSlot, Game.landerLooks[LevelIndex()]);
  Game.countdownTimer += dt;
  if (Game.countdownTimer < 1.0f) return;
  Game.countdownStep += 1;
  Game.countdownTimer = 0.0f;
  // Steps 0 to 3 each show a picture for about a second; the fourth increase hands control to the
  // player.
  if (Game.countdownStep >= 4) {
    Game.countdownOn = 0;
    Game.controlsOn = 1;
    PlaySoundSegment(SoundBoing, 0);
  } else {
    PlaySoundSegment(SoundBleep, 0);
  }
}

void FlySideways(float dt) {
  LanderState& l = Game.lander;
  const bool left = Game.sideJet == SideJetLeft;
  const bool right = Game.sideJet == SideJetRight;
  if ((left || right) && l.fuel > 0.0f) {
    // The limit is tested before the push: 1175 still gets its 25 and ends at 1200, where pushing
    // stops. The push is per frame, while the move below scales with dt and reaches 60 pixels a
    // second at 1200.
    if (left && l.horizontalVelocity / 100.0f > Flight.maxSideLeft) {
      l.horizontalVelocity -= Flight.sideJetPush;
    } else if (right && l.horizontalVelocity / 100.0f < Flight.maxSideRight) {
      l.horizontalVelocity += Flight.sideJetPush;
    }
    l.x += l.horizontalVelocity / 100.0f * dt * 5.0f;
    // With a jet burning the edge stops only x and the speed stays; drifting into the edge clears
    // the speed further down.
    if (l.x < 0.0f) l.x = 0.0f;
    if (l.x > MaxLanderX) l.x = MaxLanderX;
    if (l.fuel > 0.0f) l.fuel -= 25.0f * dt;
    if (l.fuel <= 0.0f) {
      l.fuel = 0.0f;
      Game.sideJet = SideJetNone;
    }
    return;
  }
  // The main engine can use the last fuel after this method has run, so a side jet still set is
  // put out here one frame later.
  if (l.fuel <= 0.0f && Game.sideJet != SideJetNone) {
    l.fuel = 0.0f;
    Game.sideJet = SideJetNone;
  }
  // Drag, a fixed step per frame; not mirror-symmetric.
  float& h = l.horizontalVelocity;
  // A speed of 25 fades in 17 frames (eight steps of 2 down to 9, then nine of 1), while -25 needs
  // 20 (fifteen of 1, then five of 2).
  if (h < -10.0f) {
    h += 1.0f;
  } else if (h < 0.0f) {
    h += 2.0f;
  } else if (h > 10.0f) {
    h -= 2.0f;
  } else if (h > 0.0f) {
    h -= 1.0f;
  }
  l.x += h / 100.0f * dt * 5.0f;
  if (l.x <= 0.0f) {
    l.x = 0.0f;
    h = 0.0f;
  } else if (l.x >= MaxLanderX) {
    l.x = MaxLanderX;
    h = 0.0f;
  }
}

// Runs again on each frame the lander stays on the ground, even after the round has ended, so
// effects meant to happen once are guarded by RoundRuns or by the state they change.
void TouchGround() {
  LanderState& l = Game.lander;
  // Exactly -300 still passes. Free fall from rest gets there in one second, as gravity takes 12 *
  // 25 = 300 per second.
  if (l.verticalVelocity < Flight.safeTouchdown * 100.0f) {
    l.horizontalVelocity = 0.0f;
    if (RoundRuns()) Game.crashPending = 1;
    Game.round = RoundFailure;
    return;
  }
  // The pad is 60 wide and the lander 32, so the whole lander must be over it: with padX 100, x
  // has to lie strictly between 100 and 128.
  const bool onPad = Game.padX < l.x && l.x < Game.padX + 28.0f;
  if (!onPad) {
    l.horizontalVelocity = 0.0f;
    if (RoundRuns()) Game.crashPending = 1;
    Game.round = RoundFailure;
    return;
  }
  if (Game.stage == MissionTouchdown) {
    // Without this test the level would rise on every frame the lander stands on the pad.
    if (RoundRuns()) {
      PlaySoundSegment(SoundTouchdown, 0);
      StopSoundSegment(SoundBackground);
      Game.level += 1;
      if (FileExists(LevelSkipMarker)) Game.level = 6;
      PlayMusicSegment(Game.level > 5 ? SoundStartMusic : SoundSuccessMusic, 0);
    }
    // A wreck that comes to rest on the pad stays a failure.
    if (Game.round != RoundFailure) Game.round = RoundSuccess;
    l.verticalVelocity = 0.0f;
    l.horizontalVelocity = 0.0f;
    return;
  }
  // Docking and evacuation: the pad is a filling station.
  if (l.fuel <= 497.0f) PlaySoundSegment(SoundTouchdown, 0);
  // Refilling on each frame also keeps the touchdown sound, tested at 497, from repeating while
  // the lander stands here.
  l.fuel = 500.0f;
  // Brings y back under 652 so that a later frame takes the flying branch; otherwise the engine
  // could not lift the lander off.
  if (Game.engineOn) l.y -= 1.0f;
  if (Game.stage == MissionEvacuation) {
    // Clearing the passenger makes one landing count once, and the third delivery ends the
    // mission.
    if (Game.onBoard != 0) {
      Game.onBoard -= 1;
      Game.delivered += 1;
      if (Game.delivered >= 3) {
        if (Game.round != RoundFailure) Game.round = RoundSuccess;
        StopSoundSegment(SoundBackground);
        PlayMusicSegment(SoundStartMusic, 0);
      } else {
        PlaySoundSegment(SoundSuccessMusic, 0);
      }
    }
    l.verticalVelocity = 0.0f;
    l.horizontalVelocity = 0.0f;
  }
}

// Moves sideways first, then vertically as docked, airborne or grounded, then tests contacts. It
// goes on after a failure while controlsOn is 1, so a wreck keeps falling.
void Fly(float dt) {
  LanderState& l = Game.lander;
  // Taken before thrust or gravity changes the velocity, so y moves with the speed left by the
  // previous frame.
  const float r = l.verticalVelocity / 100.0f;
  FlySideways(dt);

  if (Game.docked) {
    l.verticalVelocity = 0.0f;
    if (Game.engineOn) {
      l.y -= 2.0f;
      Game.docked = 0;
    }
  } else if (l.y < GroundY) {
    if (Game.engineOn && l.fuel > 0.0f) {
      // Gravity works only in the other branch, so thrust gains the full 25 * 25 = 625 per second
      // and stops a fall of -300 in about half a second.
      if (l.verticalVelocity / 100.0f < Flight.maxClimb) {
        l.verticalVelocity += Flight.enginePush * dt * 25.0f;
      }
      // Each burning jet uses 25 a second: 300 units last 12 seconds with one jet, or 6 with the
      // engine and a side jet together.
      if (l.fuel > 0.0f) l.fuel -= 25.0f * dt;
      if (l.y > 1.0f && l.fuel > 1.0f) l.y -= r * dt * 25.0f;
      if (l.y <= 0.0f) l.verticalVelocity = 0.0f;
      if (l.fuel <= 0.0f) {
        l.fuel = 0.0f;
        Game.engineOn = 0;
      }
    } else {
      if (l.fuel <= 0.0f && Game.engineOn) {
        l.fuel = 0.0f;
        l.verticalVelocity = 0.0f;
        Game.engineOn = 0;
      }
      if (l.verticalVelocity / 100.0f > Flight.maxFall) {
        l.verticalVelocity -= Flight.gravity * dt * 25.0f;
      }
      l.y -= r * dt * 25.0f;
    }
  } else {
    TouchGround();
  }

  if (Game.stage == MissionDocking || Game.stage == MissionEvacuation) {
    // A docked station neither drifts nor sinks, so the lander need not be carried along with it.
    if (!Game.docked) MoveStation(dt);
    CheckStationContact();
  }
  if (Game.stage == MissionEvacuation) {
    MoveAsteroid(dt);
    CheckAsteroidHit();
  }
}

void RunCrashEffects(float dt) {
  // The request is taken once: it restarts the timer and the sounds, while later frames only
  // advance the picture.
  if (Game.crashPending) {
    Game.crashPending = 0;
    Game.crashTimer = 0.0f;
    PlaySoundSegment(SoundCrash, 0);
    StopSoundSegment(SoundBackground);
  }
  Game.crashTimer += dt;
  // Pictures 1 to 7 follow at about 1/16 second and the last one stays; the bound also keeps the
  // index inside the eight entries. If the station was lost, the lander keeps its normal look.
  if (!Game.stationLost && Game.crashFrame < 7 && Game.crashTimer > 0.0625f) {
    Game.crashFrame += 1;
    Game.crashTimer = 0.0f;
    AttachMeshToSlot(LanderSlot, Game.crashFrames[Game.crashFrame]);
  }
}

void ShowIf(std::int32_t slot, bool shown) {
  if (shown) {
    ShowSlotStatic(slot);
  } else {
    HideSlot(slot);
  }
}

void HideBurners() {
  HideSlot(LeftBurnerSlot);
  HideSlot(BottomBurnerSlot);
  HideSlot(RightBurnerSlot);
}

void DrawStars() {
  const float scroll = Game.lander.y < Flight.starScrollLimit ? Game.lander.y : Flight.starScrollLimit;
  for (int i = 0; i < StarCount; ++i) {
    // At lander y 300 the first 166 stars have moved up by 300, the next 166 by 150 and the rest
    // by 100, which gives depth. StartNewGame splits the star pictures at the same indices.
    const float layer = i < 166 ? 1.0f : i < 332 ? 2.0f : 3.0f;
    const StarField& s = Game.stars[i];
    const float sy = s.y - scroll / layer;
    MoveSlot(StarSlots + i, s.x, sy);
    ShowIf(StarSlots + i, sy >= 0.0f && sy <= 600.0f);
  }
}

// Once the round is over the lander sprite is no longer moved and stays where it was last drawn,
// while the messages take over.
void DrawLanderAndMessages() {
  const LanderState& l = Game.lander;
  if (Game.round == RoundRunning) {
    const float s = l.y < ViewSeam ? 160.0f : l.y - 107.0f;
    MoveSlot(LanderSlot, l.x, s);
    MoveSlot(BottomBurnerSlot, l.x, s + 28.0f);
    ShowIf(BottomBurnerSlot, Game.engineOn != 0);
    MoveSlot(LeftBurnerSlot, l.x - 10.0f, s);
    ShowIf(LeftBurnerSlot, Game.sideJet == SideJetRight);
    MoveSlot(RightBurnerSlot, l.x + 30.0f, s);
    ShowIf(RightBurnerSlot, Game.sideJet == SideJetLeft);
    return;
  }
  if (Game.round == RoundSuccess) {
    ShowSlotStatic(SuccessSlot);
    if (Game.level < 6) {
      ShowSlotStatic(PromoteSlot);
      // The slots run from the best rank down, hence the reversed index: level 1 shows entry 5,
      // slot 929.
      for (int i = 0; i < 7; ++i) ShowIf(PromotionSlots + i, i == 6 - LevelIndex());
      ShowSlotStatic(NextMissionSlot);
    } else if (Game.stage == MissionEvacuation) {
      ShowSlotStatic(CongratsSlot);
    } else if (Game.stage == MissionDocking) {
      ShowSlotStatic(EvacSlot);
      ShowSlotStatic(NextMissionSlot);
    } else {
      ShowSlotStatic(DockingSlot);
      ShowSlotStatic(NextMissionSlot);
    }
  } else {
    ShowSlotStatic(FailureSlot);
  }
  // Cleared on each frame after the end, so a jet that was burning when the round ended goes out.
  Game.engineOn = 0;
  Game.sideJet = SideJetNone;
  HideBurners();
}

void DrawGroundAndPad() {
  const float y = Game.lander.y;
  // At y 235 the ground would be drawn at 568 + 32 = 600, the lower edge of the screen, so up to
  // there it stays hidden.
  if (y <= 235.0f) {
    HideSlot(GroundSlot);
    HideSlot(PadSlot);
    return;
  }
  const float shift = SeamShift();
  MoveSlot(GroundSlot, 0.0f, 568.0f + shift);
  MoveSlot(PadSlot, Game.padX, 573.0f + shift);
  ShowSlotStatic(GroundSlot);
  ShowSlotStatic(PadSlot);
}

void DrawStationAndPeople(float dt) {
  const bool inOrbit = Game.stage == MissionDocking || Game.stage == MissionEvacuation;
  if (inOrbit && !Game.stationLost) {
    // The shift puts the station in the same screen space as the lander, which the contact test on
    // their bounds relies on.
    MoveSlot(StationSlot, Game.stationX, Game.stationY + SeamShift());
    ShowSlotStatic(StationSlot);
  } else {
    HideSlot(StationSlot);
  }

  for (int i = 0; i < 3; ++i) {
    const std::int32_t slot = PeopleSlots + i;
    // Each boarding removes the figure with the highest index still shown.
    if (Game.stage != MissionEvacuation || Game.stationLost || i >= Game.peopleOnStation) {
      HideSlot(slot);
      continue;
    }
    StationPerson& p = Game.people[i];
    const float py = Game.stationY + p.dy + SeamShift();
    if (py < -100.0f || py > 600.0f) {
      HideSlot(slot);
      continue;
    }
    MoveSlot(slot, Game.stationX + p.dx, py);
    ShowSlotStatic(slot);
    AttachMeshToSlot(slot, Game.peopleFrames[p.frame]);
    // The 0.2 second steps run only while the figure is on screen.
    p.timer -= dt;
    if (p.timer <= 0.0f) {
      p.timer = 0.2f;
      p.frame = (p.frame + 1) % 3;
    }
  }
}

void DrawAsteroid(float dt) {
  if (Game.stage != MissionEvacuation) {
    HideSlot(AsteroidSlot);
    return;
  }
  const float ay = Game.asteroidY + SeamShift();
  if (ay < -100.0f || ay > 600.0f) {
    HideSlot(AsteroidSlot);
    return;
  }
  MoveSlot(AsteroidSlot, Game.asteroidX, ay);
  ShowSlotStatic(AsteroidSlot);
  AttachMeshToSlot(AsteroidSlot, Game.asteroidFrames[Game.asteroidFrame]);
  Game.asteroidTimer -= dt;
  if (Game.asteroidTimer <= 0.0f) {
    Game.asteroidTimer = 0.1f;
    Game.asteroidFrame = (Game.asteroidFrame + 1) % 5;
  }
}

void NumberLabel(std::int32_t slot, float y, const char* text, bool red) {
  UseCustomColours(255, red ? 0 : 255, red ? 0 : 255, 0, 0, 0);
  ShowLabel(slot, 640.0f, y, FontMedium, text, 0);
}

void DrawHeadsUp() {
  const LanderState& l = Game.lander;
  char text[32];
  float altitude = Flight.starScrollLimit + 160.0f - 20.0f - l.y;
  // The lander can sink a few pixels past 652 before contact is noticed, which would give a
  // negative altitude.
  if (altitude < 0.0f) altitude = 0.0f;
  std::snprintf(text, sizeof text, "%1.0f", altitude);
  NumberLabel(AltitudeNumberSlot, 176.0f, text, false);

  const bool lowFuel = l.fuel <= 30.0f;
  std::snprintf(text, sizeof text, "%1.0f", l.fuel);
  NumberLabel(FuelNumberSlot, 196.0f, text, lowFuel);
  if (lowFuel && RoundRuns()) PlaySoundSegment(SoundBleep, 0);

  std::snprintf(text, sizeof text, "%1.0f", l.verticalVelocity);
  // Red starts just past -300, the same speed beyond which TouchGround counts a crash.
  NumberLabel(VelocityNumberSlot, 216.0f, text, l.verticalVelocity < -300.0f);

  std::snprintf(text, sizeof text, "%d", Game.level);
  NumberLabel(LevelNumberSlot, 246.0f, text, false);
}

void DrawStartButton() {
  // True before the first round; once play has begun, the button returns only after a failure or a
  // success in the last two stages.
  const bool idle = Game.controlsOn == 0 && Game.countdownOn != 1;
  const bool finished = Game.round == RoundSuccess && Game.level >= 6 &&
                        (Game.stage == MissionDocking || Game.stage == MissionEvacuation);
  if (idle || Game.round == RoundFailure || finished) {
    ShowSlot(StartButtonSlot);
  } else {
    HideSlot(StartButtonSlot);
  }
}

}  // namespace

void UpdateGameScreen(float elapsed) {
  GameClock += elapsed;
  UpdateLanderGame(elapsed);
}

void UpdateLanderGame(float dt) {
  // Decided once, so the frame that ends the countdown does not also fly; the fresh test below
  // hides the countdown picture in that same frame.
  const bool counting = Game.countdownOn == 1 && Game.controlsOn == 0;
  if (counting) {
    RunCountdown(dt);
  } else if (Game.controlsOn == 1) {
    Fly(dt);
  }
  if (Game.round == RoundFailure) RunCrashEffects(dt);

  if (Game.countdownOn == 1 && Game.controlsOn == 0) {
    const std::int32_t step = Game.countdownStep < 0 ? 0 : Game.countdownStep > 3 ? 3 : Game.countdownStep;
    AttachMeshToSlot(CountdownSlot, Game.countdownPictures[step]);
    ShowSlotStatic(CountdownSlot);
  } else {
    HideSlot(CountdownSlot);
  }

  DrawStars();

  // The earth starts at 400 and rises one pixel for each pixel of descent, leaving once y passes
  // 500.
  const float earth = 400.0f - Game.lander.y;
  if (earth >= -100.0f && earth <= 600.0f) {
    MoveSlot(EarthSlot, 300.0f, earth);
    ShowSlotStatic(EarthSlot);
  } else {
    HideSlot(EarthSlot);
  }

  DrawLanderAndMessages();
  DrawGroundAndPad();
  DrawStationAndPeople(dt);
  DrawAsteroid(dt);
  DrawHeadsUp();
  DrawStartButton();
  for (int i = 0; i < 7; ++i) ShowIf(RankSlots + i, i == 6 - LevelIndex());
}

void MoveStation(float dt) {
  if (Game.stationLost) return;
  // The lower the station, the faster it drifts: 10 pixels a second at height 0, 30 at height 200.
  Game.stationX += (Game.stationY * 0.1f + 10.0f) * dt;
  if (Game.stage == MissionEvacuation) {
    // This is the time limit of the evacuation: 535 seconds from height 0, not counting time spent
    // docked.
    Game.stationY += 1.0f * dt;
    if (Game.stationY >= 535.0f) {
      if (RoundRuns()) {
        Game.crashPending = 1;
        Game.stationLost = 1;
        Game.lander.verticalVelocity = 0.0f;
        PlaySoundSegment(SoundCrash, 0);
      }
      // A finished evacuation stays a success while the empty station goes down.
      if (Game.round != RoundSuccess) Game.round = RoundFailure;
    }
  }
  // With a picture 103 wide and a field of 480, both positions are out of sight, so the jump back
  // is not seen.
  if (Game.stationX >= 530.0f) Game.stationX = -105.0f;
}

void CheckStationContact() {
  if (!RoundRuns()) return;
  LanderState& l = Game.lander;
  if (Game.docked) {
    l.verticalVelocity = 0.0f;
    return;
  }
  const SpriteBounds* lb = BoundsOf(LanderSlot);
  const SpriteBounds* sb = BoundsOf(StationSlot);
  if (lb == nullptr || sb == nullptr) return;
  const SpriteBounds L = *lb;
  const SpriteBounds S = *sb;
  if (!(L.right >= S.left && L.left <= S.right && L.bottom >= S.top && L.top <= S.bottom)) return;

  // With the station at left 200 and top 100 the deck is 111: the lander must fit between 222 and
  // 276, a bottom of 111 to 117 can dock, 118 changes nothing, and anything lower is a collision.
  const std::int32_t deck = S.top + 11;
  bool collision = L.left < S.left + 22 || L.right > S.left + 76 || L.bottom > deck + 7;
  if (!collision) {
    if (L.bottom < deck || L.bottom == deck + 7) return;
    // A descent of exactly -500 still docks; a faster one is a crash.
    if (l.verticalVelocity < Flight.safeDocking * 100.0f) {
      Game.collisionCounter = 1000;
      collision = true;
    }
  }
  if (collision) {
    DebugLine("Collision: %d \n", Game.collisionCounter);
    Game.collisionCounter += 1;
    Crash();
    return;
  }

  PlaySoundSegment(SoundTouchdown, 1);
  if (Game.stage == MissionDocking) {
    Game.round = RoundSuccess;
    StopSoundSegment(SoundBackground);
    PlayMusicSegment(SoundSuccessMusic, 0);
  } else if (Game.stage == MissionEvacuation) {
    // There is one seat: nobody else boards until the passenger has been set down on the pad.
    if (Game.peopleOnStation > 0 && Game.onBoard == 0) {
      Game.peopleOnStation -= 1;
      Game.onBoard += 1;
    }
    // Lifts the lander back onto the deck: a bottom of 115 with the deck at 111 moves it by -4.
    // Docking alone ends the round, so it needs no such correction.
    l.y += static_cast<float>(deck - L.bottom);
  }
  l.verticalVelocity = 0.0f;
  l.horizontalVelocity = 0.0f;
  Game.docked = 1;
}

void MoveAsteroid(float dt) {
  // At height 50 the asteroid crosses at 25 pixels a second, and faster when lower; each new pass
  // gets a new height.
  Game.asteroidX -= (Game.asteroidY * 0.1f + 20.0f) * dt;
  if (Game.asteroidX <= -50.0f) {
    Game.asteroidX = 500.0f;
    Game.asteroidY = static_cast<float>(RandomBelow(300) + 50);
  }
}

void CheckAsteroidHit() {
  if (!RoundRuns()) return;
  const SpriteBounds* lb = BoundsOf(LanderSlot);
  const SpriteBounds* ab = BoundsOf(AsteroidSlot);
  if (lb == nullptr || ab == nullptr) return;
  const SpriteBounds L = *lb;
  const SpriteBounds A = *ab;
  // The boxes must overlap by 7 pixels on each side, so a near miss at the corners does not count:
  // an asteroid from 100 to 140 needs a lander right edge of at least 107 and a left edge of at
  // most 133.
  if (L.right >= A.left + 7 && L.left <= A.right - 7 && L.bottom >= A.top + 7 &&
      L.top <= A.bottom - 7) {
    Game.collisionCounter += 1;
    DebugLine("Asteroid: %d \n", Game.collisionCounter);
    Crash();
  }
}
