#include "platform/gfx/pacer.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <thread>

namespace gfx::gl {

void PresentPacer::Restart(bool wantWait, int refreshHz, bool driverRefused) {
  wantWait_ = wantWait;
  period_ = 1.0 / (refreshHz > 0 ? refreshHz : 60);
  pacing_ = wantWait && driverRefused;
  last_ = -1.0;
  deadline_ = 0.0;
  next_ = 0.0;
  early_ = 0;
}

void PresentPacer::Idled(double until) {
  next_ = until + period_;
  if (pacing_) deadline_ = next_;
}

void PresentPacer::Swapped(double start, double end) {
  // A driver that waits returns at the refresh: the next frame is due a period after.
  next_ = (pacing_ ? start : end) + period_;
  if (!wantWait_) return;
  if (pacing_) {
    // From the real start, so that a late swap never lets the next one come early.
    deadline_ = start + period_;
    return;
  }
  if (last_ >= 0.0) {
    early_ = (early_ << 1) | (end - last_ < period_ / 2 ? 1u : 0u);
    early_ &= (1u << kWindow) - 1;
    if (std::popcount(early_) >= kEarlyNeeded) {
      pacing_ = true;
      deadline_ = end + period_;
    }
  }
  last_ = end;
}

double PacerNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void WaitUntil(double until) {
  // How late the scheduler wakes us, learnt from recent sleeps; the sleep ends that much
  // early and the rest is spun.
  static double lateness = 0.0005;
  const double now = PacerNow();
  const double sleepFor = until - now - 1.5 * lateness;
  if (sleepFor > 0.0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(sleepFor));
    const double late = PacerNow() - (now + sleepFor);
    lateness = std::clamp(0.9 * lateness + 0.1 * late, 0.00005, 0.001);
  }
  while (PacerNow() < until) {
  }
}

void SleepUntil(double until) {
  const double wait = until - PacerNow();
  if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

}  // namespace gfx::gl
