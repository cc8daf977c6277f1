// A closed-loop pilot for the lander game. Each frame it reads the game's record and says
// which steering keys it holds; the caller turns that into key presses and releases. It
// flies by what a player learns of the rules: the engine and the jets change the speeds by
// fixed steps a frame, gravity pulls, drag slows a drift, a touchdown faster than 300 or
// beside the pad is a crash, the station is boarded from above, and the asteroid is let
// pass before crossing its band. It assumes 25 frames a second.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/game_screen.h"

namespace pilot {

struct Keys {
  bool engine = false;
  std::int32_t jet = SideJetNone;
};

constexpr float kGround = 652.0f;
constexpr float kLowFlight = 600.0f;  // below the asteroid's band, above the ground

// Drift over n frames without a jet.
inline float Coast(float x, float h, int n) {
  for (int i = 0; i < n; ++i) {
    h += h < -10 ? 1 : h < 0 ? 2 : h > 10 ? -2 : h > 0 ? -1 : 0;
    x += h * 0.002f;
  }
  return x;
}

// Vertical speed wanted on the way down with d pixels left to the ground: as fast as the
// engine can still brake to a safe touchdown.
inline float DescentSpeed(float d) {
  return -std::min(1150.0f, std::sqrt(200.0f * 200.0f + 3600.0f * std::max(0.0f, d)));
}

// Going down to a stop with d pixels left: as fast as the engine can still stop.
inline float StopSpeed(float d) {
  return -std::min(1000.0f, std::sqrt(3600.0f * std::max(0.0f, d)));
}

// Climbing with d pixels left: as fast as gravity alone can still stop.
inline float ClimbSpeed(float d) {
  return std::min(1000.0f, std::sqrt(2000.0f * std::max(0.0f, d)));
}

// Frames until ground contact when descending by DescentSpeed.
inline int FramesToGround(float y, float v) {
  int n = 0;
  for (; y < kGround && n < 400; ++n) {
    const float r = v / 100.0f;
    if (v < DescentSpeed(kGround - y)) {
      v += 25.0f;
    } else if (v > -1200.0f) {
      v -= 12.0f;
    }
    y -= r;
  }
  return n;
}

// Engine on or off to move towards height ty, at most maxUp or maxDown hundredths a tick.
inline bool HoldHeight(const LanderState& l, float ty, float maxUp, float maxDown) {
  const float wanted = std::clamp((l.y - ty) * 6.0f, -maxDown, maxUp);
  return l.verticalVelocity < wanted;
}

// Jet to move towards tx while it moves along at `along` (horizontal velocity units): as
// fast as the jets can still stop at it (a jet changes the velocity by 25 a frame, and the
// position moves by velocity x 0.002 a frame), but no faster than 700, which costs less fuel
// than the time saved would cost in hovering.
inline std::int32_t HoldColumn(const LanderState& l, float tx, float along, float most = 700) {
  const float e = tx - l.x;
  const float speed = std::min({110.0f * std::sqrt(std::fabs(e)), 30.0f * std::fabs(e), most});
  const float wanted = std::clamp(along + std::copysign(speed, e), -1100.0f, 1100.0f);
  if (l.horizontalVelocity < wanted - 13.0f) return SideJetRight;
  if (l.horizontalVelocity > wanted + 13.0f) return SideJetLeft;
  return SideJetNone;
}

class Pilot {
 public:
  Keys Decide(const GameState& g) {
    Keys k;
    if (g.controlsOn != 1 || g.round != RoundRunning) {
      phase_ = Ground;
      return k;
    }
    const LanderState& l = g.lander;
    if (g.stage == MissionTouchdown) return Land(l, g.padX + 14.0f);

    const float stationDrift = (g.stationY * 0.1f + 10.0f) * 0.04f;
    const float stationAlong = stationDrift / 0.002f;
    // Waiting height: the lander's bottom 20 above the station's top, but never lower than
    // the asteroid's band reaches.
    const float top = std::min(g.stationY + 55.0f, 125.0f);
    const float deck = g.stationY + 86.0f;  // the lander's bottom on the deck line
    const float dockX = g.stationX + 33.0f;

    switch (phase_) {
      case Ground: {
        // The pad refuels and nothing hits a lander on it: wait there until the column is
        // clear of the station and the asteroid and the station will be near at the top.
        if (g.stage == MissionEvacuation && g.peopleOnStation == 0) return k;
        const float meet = dockX + stationDrift * 100;
        // Meeting a station that comes towards the lander costs less than chasing one.
        const bool near = meet < l.x ? l.x - meet < 160 : meet - l.x < 160;
        if (!ClearOfStation(g, l.x, 100) || !near || meet < -60 || meet > 380 ||
            !ClearOfAsteroid(g, l.x, 100)) {
          return k;
        }
        column_ = l.x;
        phase_ = Climb;
        break;
      }
      case Climb:
        k.engine = l.verticalVelocity < ClimbSpeed(l.y - top);
        k.jet = HoldColumn(l, column_, 0);
        if (l.y < top + 15) phase_ = Track;
        return k;
      case Track: {
        k.engine = HoldHeight(l, top, 400, 400);
        const bool reachable = dockX >= 0 && dockX <= 400;
        k.jet = HoldColumn(l, std::clamp(dockX, 0.0f, 448.0f), reachable ? stationAlong : 0, 1100);
        const bool aligned = reachable && std::fabs(l.x - dockX) < 3 &&
                             std::fabs(l.horizontalVelocity - stationAlong) < 40;
        const int frames = 80 + static_cast<int>(deck - top) / 2;
        if (aligned && std::fabs(l.y - top) < 8 && ClearOfAsteroid(g, l.x, frames)) {
          phase_ = Dock;
        }
        return k;
      }
      case Dock:
        if (g.docked) {
          phase_ = Undock;
          break;
        }
        // Down fast, then onto the deck at one pixel a frame.
        k.engine = l.verticalVelocity < -std::clamp((deck - l.y) * 4.0f, 100.0f, 300.0f);
        k.jet = HoldColumn(l, dockX, stationAlong);
        if (std::fabs(l.x - dockX) > 8 && l.y < top + 12) phase_ = Track;
        return k;
      case Undock:
        if (g.stage != MissionEvacuation || g.onBoard == 0) return k;  // waiting to board
        k.engine = HoldHeight(l, top, 400, 400) || g.docked;
        k.jet = HoldColumn(l, dockX, stationAlong);
        if (!g.docked && l.y < top + 4) {
          column_ = std::clamp(l.x + 20, 0.0f, 440.0f);  // where braking from its pace ends
          phase_ = Over;
        }
        return k;
      case Over:
        // Stop above the deck and let the station move on from under the lander.
        k.engine = HoldHeight(l, top, 400, 400);
        k.jet = HoldColumn(l, column_, 0);
        if (ClearOfStation(g, l.x, 25)) phase_ = Down;
        return k;
      case Down:
        // Straight down through the asteroid's band once it leaves this column alone, to a
        // stop at the low flight height.
        if (l.y < top + 20 && !ClearOfAsteroid(g, column_, 90)) {
          k.engine = HoldHeight(l, top, 400, 400);
        } else {
          k.engine = l.verticalVelocity < StopSpeed(kLowFlight - l.y);
          if (l.y > kLowFlight - 10) phase_ = ToPad;
        }
        k.jet = HoldColumn(l, column_, 0);
        return k;
      case ToPad: {
        const float pad = g.padX + 14.0f;
        k.jet = HoldColumn(l, pad, 0);
        if (std::fabs(l.x - pad) < 3 && std::fabs(l.horizontalVelocity) < 40) phase_ = Touch;
        k.engine = HoldHeight(l, kLowFlight, 400, 400);
        return k;
      }
      case Touch:
        if (l.y >= kGround - 1.5f) {
          phase_ = Ground;
          return k;
        }
        k.jet = HoldColumn(l, g.padX + 14.0f, 0);
        k.engine = l.verticalVelocity < DescentSpeed(kGround - l.y);
        return k;
    }
    return Decide(g);
  }

  // For failure messages.
  const char* PhaseName() const {
    static const char* const names[] = {"ground", "climb", "track",  "dock", "undock",
                                        "over",   "down",  "to pad", "touch"};
    return names[phase_];
  }

 private:
  enum Phase { Ground, Climb, Track, Dock, Undock, Over, Down, ToPad, Touch };

  // A landing round: fall as fast as the engine can still brake, and steer so that the
  // drift left at touchdown ends over the middle of the pad.
  static Keys Land(const LanderState& l, float tx) {
    Keys k;
    k.engine = l.verticalVelocity < DescentSpeed(kGround - l.y);
    const int frames = FramesToGround(l.y, l.verticalVelocity);
    const float miss = tx - Coast(l.x, l.horizontalVelocity, frames);
    k.jet = miss > 3 ? SideJetRight : miss < -3 ? SideJetLeft : SideJetNone;
    return k;
  }

  // The station moves right: a column left of it stays clear, one right of it must be far
  // enough ahead.
  static bool ClearOfStation(const GameState& g, float x, int frames) {
    if (g.stationLost) return true;
    const float drift = (g.stationY * 0.1f + 10.0f) * 0.04f * static_cast<float>(frames);
    return x + 32 < g.stationX - 4 || x > g.stationX + 103 + drift + 4;
  }

  // The asteroid moves left: a column is clear once it has passed it, or while it cannot
  // reach it within the frames given (also after it starts again from the right, at most
  // 2.3 pixels a frame).
  static bool ClearOfAsteroid(const GameState& g, float x, int frames) {
    if (g.stage != MissionEvacuation) return true;
    const float speed = (g.asteroidY * 0.1f + 20.0f) * 0.04f;
    const float n = static_cast<float>(frames);
    if (g.asteroidX + 33 < x - 2) {
      const float toWrap = (g.asteroidX + 50) / speed;
      return toWrap > n || x + 34 < 507 - 2.3f * (n - toWrap);
    }
    return g.asteroidX + 7 - speed * n > x + 34;
  }

  Phase phase_ = Ground;
  float column_ = 0;
};

}  // namespace pilot
