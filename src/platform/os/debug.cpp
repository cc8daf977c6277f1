#include <cstdio>
#include <cstdlib>

#include "platform/os/os.h"

namespace os {
namespace {

DebugSink g_sink = nullptr;

void StandardErrorSink(const char* text) {
  static const bool enabled = std::getenv("QUARVEND_DEBUG") != nullptr;
  if (!enabled) return;
  std::fputs(text, stderr);
  std::fflush(stderr);
}

}  // namespace

void DebugOutput(const char* text) {
  if (text == nullptr) return;
  if (g_sink != nullptr) {
    g_sink(text);
  } else {
    StandardErrorSink(text);
  }
}

void SetDebugSink(DebugSink sink) { g_sink = sink; }

// ---- Random generator ----

namespace {
std::uint32_t g_seed = 1;
}

void SeedRandom(std::uint32_t seed) { g_seed = seed; }

std::int32_t NextRandom() {
  g_seed = g_seed * 214013u + 2531011u;
  return static_cast<std::int32_t>((g_seed >> 16) & 0x7FFFu);
}

}  // namespace os
