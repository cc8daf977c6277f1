#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/os/os.h"

namespace os {
namespace {

// Workers write debug lines too: one text reaches the sink at a time, whole.
std::mutex g_mutex;
DebugSink g_sink = nullptr;
std::unordered_set<std::string> g_written;
// Beyond this many distinct texts the memory starts again, so it never grows without end.
constexpr std::size_t WrittenLimit = 4096;

void StandardErrorSink(const char* text) {
  static const bool enabled = std::getenv("QUARVEND_DEBUG") != nullptr;
  if (!enabled) return;
  std::fputs(text, stderr);
  std::fflush(stderr);
}

void WriteLocked(const char* text) {
  if (g_sink != nullptr) {
    g_sink(text);
  } else {
    StandardErrorSink(text);
  }
}

}  // namespace

void DebugOutput(const char* text) {
  if (text == nullptr) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  WriteLocked(text);
}

void SetDebugSink(DebugSink sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = sink;
  g_written.clear();
}

void DebugOutputOnce(const char* text) {
  if (text == nullptr) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_written.size() >= WrittenLimit) g_written.clear();
  if (!g_written.insert(text).second) return;
  WriteLocked(text);
}

// ---- Random generator ----

namespace {
std::uint32_t g_seed = 1;
}

void SeedRandom(std::uint32_t seed) { g_seed = seed; }

// Linear congruential step returning 15 bits, 0 to 32767: seed 1 becomes 2745024, whose upper half
// gives 41.
std::int32_t NextRandom() {
  g_seed = g_seed * 214013u + 2531011u;
  return static_cast<std::int32_t>((g_seed >> 16) & 0x7FFFu);
}

}  // namespace os
