// The program's one clock: absolute time, an application time that can be stopped and
// resumed, and the time since the previous elapsed-time request (the frame's duration).
#pragma once

#include <cstdint>

enum ClockRequest : std::int32_t {
  ClockReset = 0,       // base and last time := now
  ClockStart = 1,       // resumes a stopped clock
  ClockStop = 2,        // freezes the clock at now
  ClockStep = 3,        // a stopped clock moves on by 0.1 s
  ClockNow = 4,         // absolute seconds of the time source
  ClockSinceStart = 5,  // application seconds
  ClockSinceLast = 6,   // seconds since the previous ClockSinceLast
};

// Seconds for the time requests, 0.0 for the others, -1.0 for an unknown request.
double HandleClockRequest(ClockRequest request);

// Test seam: the time sources the clock reads. Installing sources (or null for the
// platform's own) also forgets all clock state, as before the first request.
struct ClockSources {
  bool (*counterFrequency)(std::int64_t* ticksPerSecond);
  std::int64_t (*counterNow)();
  std::uint32_t (*millisecondsNow)();
};
void SetClockSources(const ClockSources* sources);
