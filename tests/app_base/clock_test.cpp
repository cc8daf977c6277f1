/*
 * Runs the application clock on a time source set by hand and checks the seconds each request
 * answers. A test sets the fields of Fake, the functions in FakeSources read them, and
 * HandleClockRequest turns the counts into time. The tests count on SetClockSources to start the
 * clock afresh, so Fake is reset before the sources are installed. Passing null goes back to the
 * platform's own time.
 */
#include <gtest/gtest.h>

#include "app/clock.h"

namespace {

// A hand-driven time source; the counter runs at 1000 counts a second.
struct FakeTime {
  bool counterWorks = true;
  std::int64_t frequency = 1000;
  std::int64_t counter = 0;
  std::uint32_t milliseconds = 0;
  int frequencyReads = 0;
  int counterReads = 0;
};
// Global because the functions below capture nothing and have no other way to reach it.
FakeTime Fake;

const ClockSources FakeSources = {
    [](std::int64_t* f) {
      ++Fake.frequencyReads;
      *f = Fake.frequency;
      return Fake.counterWorks;
    },
    [] {
      ++Fake.counterReads;
      return Fake.counter;
    },
    [] { return Fake.milliseconds; },
};

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fake = FakeTime{};
    SetClockSources(&FakeSources);
  }
  void TearDown() override { SetClockSources(nullptr); }
};

// Application time counts from the first start: 7250 - 5000 counts at 1000 a second are 2.25 s.
// ClockNow ignores the start and gives 7.25. The rate is asked for once and then kept over all
// four requests.
TEST_F(ClockTest, FirstStartMakesApplicationTimeBeginAtZero) {
  Fake.counter = 5000;
  EXPECT_EQ(HandleClockRequest(ClockStart), 0.0);
  EXPECT_DOUBLE_EQ(HandleClockRequest(ClockSinceStart), 0.0);
  Fake.counter = 7250;
  EXPECT_DOUBLE_EQ(HandleClockRequest(ClockSinceStart), 2.25);
  EXPECT_DOUBLE_EQ(HandleClockRequest(ClockNow), 7.25);
  EXPECT_EQ(Fake.frequencyReads, 1);
}

// Starting sets "last" to 1000, so the first answer is 16 counts. That call moves "last" to 1016,
// and 1050 - 1016 gives 0.034.
TEST_F(ClockTest, SinceLastMeasuresBetweenItsOwnCalls) {
  Fake.counter = 1000;
  HandleClockRequest(ClockStart);
  Fake.counter = 1016;
  EXPECT_DOUBLE_EQ(HandleClockRequest(ClockSinceLast), 0.016);
  Fake.counter = 1050;
  HandleClockRequest(ClockSinceStart);  // does not move "last"
  EXPECT_DOUBLE_EQ(HandleClockRequest(ClockSinceLast), 0.034);
  EXPECT_DOUBLE_EQ(HandleClockRequest(ClockSinceLast), 0.0);
}

TEST_F(ClockTest, StoppedClockFreezesEverythingButAbsoluteTime) {
  Fake.counter = 1000;
  HandleClockRequest(ClockStart);
  Fake.counter = 3000;
  HandleClockRequest(ClockStop);
  EXPECT_EQ(HandleClockRequest(ClockSinceLast), 0.0);
  Fake.counter = 9000;
  EXPECT_EQ(HandleClockRequest(ClockSinceLast), 0.0);
  EXPECT_DOUBLE_EQ(HandleClockRequest(ClockSinceStart), 2.0);
  EXPECT_DOUBLE_EQ(HandleClockRequest(ClockNow), 9.0);

  // Stopped from 3 s to 9 s: the application time loses those six seconds.
  HandleClockRequest(ClockStart);
  // Nine seconds lie between 1000 and 10000, less the six stopped ones: 3.0. "Last" was set anew
  // by the restart at 9000, which leaves 1.0.
  Fake.counter = 10000;
  EXPECT_DOUBLE_EQ(HandleClockRequest(ClockSinceStart), 3.0);
  EXPECT_DOUBLE_EQ(HandleClockRequest(ClockSinceLast), 1.0);
}

// While stopped, both measures are answered from the stored time of the stop. Only the absolute
// time needs a fresh reading, exactly one.
TEST_F(ClockTest, StoppedClockDoesNotReadTheCounter) {
  Fake.counter = 1000;
  HandleClockRequest(ClockStart);
  HandleClockRequest(ClockStop);
  const int reads = Fake.counterReads;
  HandleClockRequest(ClockSinceLast);
  HandleClockRequest(ClockSinceStart);
  EXPECT_EQ(Fake.counterReads, reads);
  HandleClockRequest(ClockNow);
  EXPECT_EQ(Fake.counterReads, reads + 1);
}

TEST_F(ClockTest, StepMovesAStoppedClockByATenth) {
  Fake.frequency = 1005;  // frequency / 10 is integer division: 100 counts
  Fake.counter = 1005;
  HandleClockRequest(ClockStart);
  Fake.counter = 2010;
  HandleClockRequest(ClockStop);
  const double before = HandleClockRequest(ClockSinceStart);
  EXPECT_EQ(HandleClockRequest(ClockStep), 0.0);
  // One step is 100 counts of 1005, about 0.0995 s. The odd rate is chosen so that an exact tenth
  // would fail here.
  EXPECT_DOUBLE_EQ(HandleClockRequest(ClockSinceStart) - before, 100.0 / 1005.0);
}

// Without the reset both measures would answer 3.0 at this point.
TEST_F(ClockTest, ResetRestartsBothMeasures) {
  Fake.counter = 1000;
  HandleClockRequest(ClockStart);
  Fake.counter = 4000;
  EXPECT_EQ(HandleClockRequest(ClockReset), 0.0);
  EXPECT_DOUBLE_EQ(HandleClockRequest(ClockSinceStart), 0.0);
  EXPECT_DOUBLE_EQ(HandleClockRequest(ClockSinceLast), 0.0);
}

TEST_F(ClockTest, UnknownRequestsAnswerMinusOneAndChangeNothing) {
  Fake.counter = 1000;
  HandleClockRequest(ClockStart);
  Fake.counter = 1500;
  const int reads = Fake.counterReads;
  for (int request : {-1, 7, 100}) {
    SCOPED_TRACE(request);
    EXPECT_EQ(HandleClockRequest(static_cast<ClockRequest>(request)), -1.0);
  }
  EXPECT_EQ(Fake.counterReads, reads);
  // 1500 - 1000 counts: the refused requests did not move "last".
  EXPECT_DOUBLE_EQ(HandleClockRequest(ClockSinceLast), 0.5);
}

// Runs twice: once with a counter that reports failure, once with one that works but gives a rate
// of 0. Both must end up on milliseconds and never read the counter.
TEST_F(ClockTest, MillisecondFallbackWithoutACounter) {
  for (bool counterWorks : {false, true}) {
    SCOPED_TRACE(counterWorks);
    Fake = FakeTime{};
    Fake.counterWorks = counterWorks;
    Fake.frequency = counterWorks ? 0 : 1000;  // a counter with no rate is no counter either
    SetClockSources(&FakeSources);

    Fake.milliseconds = 2000;
    HandleClockRequest(ClockStart);
    Fake.milliseconds = 2016;
    EXPECT_NEAR(HandleClockRequest(ClockSinceLast), 0.016, 1e-9);
    // Two frames within the same millisecond: exactly no time passed.
    EXPECT_EQ(HandleClockRequest(ClockSinceLast), 0.0);

    Fake.milliseconds = 3000;
    HandleClockRequest(ClockStop);
    Fake.milliseconds = 8000;
    EXPECT_EQ(HandleClockRequest(ClockSinceLast), 0.0);
    EXPECT_NEAR(HandleClockRequest(ClockSinceStart), 1.0, 1e-9);
    HandleClockRequest(ClockStep);
    EXPECT_NEAR(HandleClockRequest(ClockSinceStart), 1.1, 1e-9);
    EXPECT_NEAR(HandleClockRequest(ClockNow), 8.0, 1e-9);
    EXPECT_EQ(Fake.counterReads, 0);

    // The millisecond count is unsigned all the way up.
    Fake.milliseconds = 0xFFFFFFFFu;
    // Taken as a signed number, this count would be -1 and the answer -0.001.
    EXPECT_NEAR(HandleClockRequest(ClockNow), 4294967.295, 1e-6);
  }
}

TEST(PlatformClock, AbsoluteTimeDoesNotRunBackwards) {
  SetClockSources(nullptr);
  const double first = HandleClockRequest(ClockNow);
  const double second = HandleClockRequest(ClockNow);
  // Two readings may fall on the same tick, so equal times are accepted.
  EXPECT_GE(second, first);
}

}  // namespace
