// Present pacing for drivers that ignore the swap interval (internal to gfx).
#pragma once

#include <cstdint>

namespace gfx::gl {

// Decides when a present may swap so that swaps never come faster than the display's
// refresh. Times are seconds on one monotonic clock. A driver that refused the swap
// interval is paced from the first present; one that accepted it is watched, and paced
// once most recent presents came back in under half a refresh period.
class PresentPacer {
 public:
  // Starts over for a newly asked swap interval: waiting `wantWait` (vsync on), at a
  // display of `refreshHz` (0 when unknown: 60), the driver having refused the interval.
  void Restart(bool wantWait, int refreshHz, bool driverRefused);
  // The earliest time the coming swap may begin: while pacing, one refresh period after the
  // previous swap began; otherwise at once.
  double SwapNotBefore() const { return pacing_ ? deadline_ : 0.0; }
  // A swap began at `start` and returned at `end`.
  void Swapped(double start, double end);
  // A present with nothing new to swap returns no sooner than a refresh after the previous
  // frame, so an unchanged screen keeps the display's pace, vertical sync or not.
  double IdleUntil(double now) const { return next_ > now ? next_ : now; }
  void Idled(double until);

  bool pacing() const { return pacing_; }
  double period() const { return period_; }

 private:
  static constexpr int kWindow = 16;       // presents looked at
  static constexpr int kEarlyNeeded = 12;  // of those, early enough to say the driver does not wait

  bool wantWait_ = false;
  bool pacing_ = false;
  double period_ = 1.0 / 60.0;
  double last_ = -1.0;      // previous swap's return; negative before the first
  double deadline_ = 0.0;   // while pacing: the earliest start of the next swap
  double next_ = 0.0;       // when the next frame is due
  std::uint32_t early_ = 0; // one bit per recent present, newest lowest
};

// Sleeps until `until` on the pacer clock, then spins the last stretch for a precise end.
void WaitUntil(double until);
// Sleeps until about `until`: for waits that show nothing, where a late wake costs nothing.
void SleepUntil(double until);
// The pacer clock: seconds since an arbitrary start.
double PacerNow();

}  // namespace gfx::gl
