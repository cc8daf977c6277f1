// When presents wait for the display: the pacer's decisions on a made-up clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gfx/pacer.h"

namespace {

using gfx::gl::PresentPacer;

// Swaps that take `swapSeconds` and come every `everySeconds`, from `*now` on; the pacer's
// wait is obeyed. Returns the start times of the swaps.
std::vector<double> Frames(PresentPacer& pacer, int presents, double everySeconds,
                           double swapSeconds, double* clock = nullptr) {
  std::vector<double> starts;
  double own = 100.0;
  double& now = clock ? *clock : own;
  for (int i = 0; i < presents; ++i) {
    const double start = std::max(now, pacer.SwapNotBefore());
    pacer.Swapped(start, start + swapSeconds);
    starts.push_back(start);
    now = start + swapSeconds + everySeconds;
  }
  return starts;
}

TEST(PresentPacer, PacesOnlyWhereTheDriverDoesNotWait) {
  struct Case {
    const char* what;
    bool vsync;
    bool refused;
    double every, swap;  // frame work and swap duration, seconds
    bool paced;
  } cases[] = {
      {"driver refused the interval", true, true, 0.001, 0.0005, true},
      {"driver accepts but returns at once", true, false, 0.001, 0.0005, true},
      {"driver waits in the swap", true, false, 0.001, 1.0 / 60 - 0.001, false},
      {"slow frames on a driver that does not wait", true, false, 0.02, 0.0005, false},
      {"vsync switched off", false, true, 0.001, 0.0005, false},
  };
  for (const Case& c : cases) {
    PresentPacer pacer;
    pacer.Restart(c.vsync, 60, c.refused);
    const std::vector<double> starts = Frames(pacer, 40, c.every, c.swap);
    EXPECT_EQ(pacer.pacing(), c.paced) << c.what;
    if (!c.paced) continue;
    // Once paced, no two swaps are closer than a refresh period.
    const double tolerance = 1e-9;
    for (std::size_t i = 20; i < starts.size(); ++i) {
      EXPECT_GE(starts[i] - starts[i - 1], 1.0 / 60 - tolerance) << c.what << " swap " << i;
      EXPECT_LE(starts[i] - starts[i - 1], 1.0 / 60 + 0.002) << c.what << " swap " << i;
    }
  }
}

// Slow frames first (loading), then fast ones on the same driver: the pacer notices the
// driver does not wait once frames come faster than the display.
TEST(PresentPacer, StartsPacingWhenSlowFramesBecomeFast) {
  PresentPacer pacer;
  pacer.Restart(true, 60, false);
  double now = 100.0;
  Frames(pacer, 40, 0.05, 0.0005, &now);
  EXPECT_FALSE(pacer.pacing());
  const std::vector<double> starts = Frames(pacer, 40, 0.001, 0.0005, &now);
  ASSERT_TRUE(pacer.pacing());
  for (std::size_t i = 20; i < starts.size(); ++i)
    EXPECT_GE(starts[i] - starts[i - 1], 1.0 / 60 - 1e-9) << "swap " << i;
}

TEST(PresentPacer, UsesTheDisplaysRefreshAndSixtyWhenUnknown) {
  for (auto [hz, period] : {std::pair{75, 1.0 / 75}, {144, 1.0 / 144}, {0, 1.0 / 60}}) {
    PresentPacer pacer;
    pacer.Restart(true, hz, true);
    EXPECT_DOUBLE_EQ(pacer.period(), period) << hz;
    pacer.Swapped(5.0, 5.001);
    EXPECT_DOUBLE_EQ(pacer.SwapNotBefore(), 5.0 + period) << hz;
  }
}

TEST(PresentPacer, ALateSwapStartsTheScheduleAgain) {
  PresentPacer pacer;
  pacer.Restart(true, 60, true);
  pacer.Swapped(1.0, 1.001);
  // The next frame was ready only 30 ms later: it swaps then, and the one after waits a
  // full period from it rather than following at once.
  const double late = 1.030;
  EXPECT_LT(pacer.SwapNotBefore(), late);
  pacer.Swapped(late, late + 0.001);
  EXPECT_DOUBLE_EQ(pacer.SwapNotBefore(), late + 1.0 / 60);
}

TEST(PresentPacer, PresentsWithNothingToSwapKeepTheRefreshWhateverTheDriver) {
  const double period = 1.0 / 60;
  // Vertical sync asked and paced here, asked of a driver that waits, and switched off.
  const bool cases[][2] = {{true, true}, {true, false}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("vsync ") + (c[0] ? "on" : "off") + (c[1] ? ", paced here" : ""));
    PresentPacer pacer;
    pacer.Restart(c[0], 60, c[1]);
    // The last swap returned at 2.010 (at the refresh, where the driver waits).
    pacer.Swapped(2.009, 2.010);
    const double due = (c[1] ? 2.009 : 2.010) + period;
    // Frames that take a millisecond wait out the rest of each period.
    double now = 2.011;
    for (int i = 0; i < 5; ++i) {
      const double until = pacer.IdleUntil(now);
      EXPECT_DOUBLE_EQ(until, due + i * period) << i;
      pacer.Idled(until);
      now = until + 0.001;
    }
    // A late one returns at once, and the next is due a period after it.
    EXPECT_DOUBLE_EQ(pacer.IdleUntil(now + 0.1), now + 0.1);
    pacer.Idled(now + 0.1);
    EXPECT_DOUBLE_EQ(pacer.IdleUntil(now + 0.101), now + 0.1 + period);
    // A swap after them waits a period too where the pacer paces.
    if (c[1]) {
      EXPECT_DOUBLE_EQ(pacer.SwapNotBefore(), now + 0.1 + period);
    }
  }
}

TEST(PresentPacer, ANewIntervalIsMeasuredAgain) {
  PresentPacer pacer;
  pacer.Restart(true, 60, false);
  Frames(pacer, 40, 0.001, 0.0005);
  ASSERT_TRUE(pacer.pacing());
  pacer.Restart(true, 60, false);
  EXPECT_FALSE(pacer.pacing());
  EXPECT_DOUBLE_EQ(pacer.SwapNotBefore(), 0.0);
}

}  // namespace
