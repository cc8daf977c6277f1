/*
 * A steady nanosecond clock, a millisecond count derived from it, and a sleep that a hook can
 * replace.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/os/os.h"

namespace os {

bool CounterFrequency(std::int64_t* ticksPerSecond) {
  if (ticksPerSecond == nullptr) return false;
  *ticksPerSecond = 1000000000;
  return true;
}

std::int64_t CounterNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::uint32_t MillisecondsNow() {
  // Wraps to 0 after 2^32 ms, about 49.7 days, so compare times by unsigned subtraction: 5 -
  // 4294967290 gives 11.
  return static_cast<std::uint32_t>(CounterNow() / 1000000);
}

namespace {
// Workers sleep too: the hook is read whole whichever thread set it.
std::atomic<SleepHook> g_sleepHook{nullptr};
}  // namespace

void SetSleepHook(SleepHook hook) { g_sleepHook = hook; }

void SleepMilliseconds(std::uint32_t ms) {
  // Loaded once, so the hook tested is the hook called even if SetSleepHook runs in between.
  if (SleepHook hook = g_sleepHook.load()) {
    hook(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace os
