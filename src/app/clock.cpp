/*
 * Answers clock requests from one of two time sources: a counter if it reports a positive rate,
 * otherwise a millisecond timer. The first request probes the counter, and the choice holds in the
 * shared state until other sources are installed. Both paths keep a base, a last and a stop time,
 * one in counts and one in seconds; application time is the distance from the base, and a stopped
 * clock answers from its stop time.
 */
#include "app/clock.h"

#include "platform/os/os.h"

namespace {

const ClockSources PlatformSources = {os::CounterFrequency, os::CounterNow, os::MillisecondsNow};

struct ClockState {
  bool initialised = false;
  bool counterAvailable = false;
  std::int64_t frequency = 0;
  // Counter values; a stop time of 0 means running.
  std::int64_t stopCount = 0;
  std::int64_t lastCount = 0;
  std::int64_t baseCount = 0;
  // Fallback seconds; a stop time of 0.0 means running.
  double stopSeconds = 0.0;
  double lastSeconds = 0.0;
  double baseSeconds = 0.0;
};

ClockSources Sources = PlatformSources;
ClockState State;

double CountsToSeconds(std::int64_t counts) {
  return static_cast<double>(counts) / static_cast<double>(State.frequency);
}

double WithCounter(ClockRequest request) {
  std::int64_t now;
  // Starting needs the live time to measure the pause, and absolute time runs on even while the
  // clock is stopped.
  if (State.stopCount != 0 && request != ClockStart && request != ClockNow)
    now = State.stopCount;
  else
    now = Sources.counterNow();

  switch (request) {
    case ClockReset:
      State.baseCount = now;
      State.lastCount = now;
      return 0.0;
    case ClockStart:
      // Shifts the base by the length of the pause: with base 100, stop 300 and now 1000 the base
      // becomes 800, so application time resumes at 200.
      State.baseCount += now - State.stopCount;
      State.stopCount = 0;
      State.lastCount = now;
      return 0.0;
    case ClockStop:
      // Stopping a stopped clock keeps its stop time, because now already holds that value.
      State.stopCount = now;
      State.lastCount = now;
      return 0.0;
    case ClockStep:
      State.stopCount += State.frequency / 10;
      return 0.0;
    case ClockNow:
      return CountsToSeconds(now);
    case ClockSinceStart:
      return CountsToSeconds(now - State.baseCount);
    case ClockSinceLast: {
      const double elapsed = CountsToSeconds(now - State.lastCount);
      State.lastCount = now;
      return elapsed;
    }
  }
  return -1.0;
}

double WithMilliseconds(ClockRequest request) {
  double now;
  if (State.stopSeconds != 0.0 && request != ClockStart && request != ClockNow)
    now = State.stopSeconds;
  else
    now = static_cast<double>(Sources.millisecondsNow()) * 0.001;

  switch (request) {
    case ClockReset:
      State.baseSeconds = now;
      State.lastSeconds = now;
      return 0.0;
    case ClockStart:
      // Same shift as in the counter path, in seconds.
      State.baseSeconds += now - State.stopSeconds;
      State.stopSeconds = 0.0;
      State.lastSeconds = now;
      return 0.0;
    case ClockStop:
      State.stopSeconds = now;
      State.lastSeconds = now;
      return 0.0;
    case ClockStep:
      State.stopSeconds += 0.1;
      return 0.0;
    case ClockNow:
      return now;
    case ClockSinceStart:
      return now - State.baseSeconds;
    case ClockSinceLast: {
      const double elapsed = now - State.lastSeconds;
      State.lastSeconds = now;
      return elapsed;
    }
  }
  return -1.0;
}

}  // namespace

double HandleClockRequest(ClockRequest request) {
  if (!State.initialised) {
    State.initialised = true;
    std::int64_t frequency = 0;
    // A counter that reports no rate cannot be divided by; use the millisecond timer then.
    State.counterAvailable = Sources.counterFrequency(&frequency) && frequency > 0;
    State.frequency = frequency;
  }
  // Unknown requests read no time source and change nothing.
  if (request < ClockReset || request > ClockSinceLast) return -1.0;
  return State.counterAvailable ? WithCounter(request) : WithMilliseconds(request);
}

void SetClockSources(const ClockSources* sources) {
  Sources = sources != nullptr ? *sources : PlatformSources;
  // Also clears initialised, so the next request probes the new counter.
  State = ClockState{};
}
