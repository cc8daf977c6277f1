// A label bound again every frame (as the display does) makes no new allocation once it has
// been bound before: its buffer and its two state blocks come back from the device's spares.
#include <atomic>
#include <cstdlib>
#include <new>

#include "overlay_fixture.h"

// The address and thread sanitizers own operator new, so the counting allocator below
// exists only in the plain build.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUARVEND_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARVEND_OWN_ALLOCATOR 1
#endif

namespace {
std::atomic<bool> Counting{false};
std::atomic<long> Allocations{0};
}  // namespace

#ifndef QUARVEND_OWN_ALLOCATOR
// Counts while a test asks; this binary's every allocation goes through here. The library's
// operator delete frees with free, so it still pairs with this.
void* operator new(std::size_t size) {
  if (Counting) ++Allocations;
  if (void* p = std::malloc(size > 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
#endif

namespace overlaytest {
namespace {

using LabelRebind = OverlayTest;

TEST_F(LabelRebind, BindingALabelAgainAllocatesNothing) {
#ifdef QUARVEND_OWN_ALLOCATOR
  GTEST_SKIP() << "allocations are counted only without the address sanitizer";
#endif
  LoadBlockFonts();
  char text[32];
  auto frame = [&](int n) {
    for (int l = 0; l < 4; ++l) {
      std::snprintf(text, sizeof text, "SCORE %d", n + 1000 * l);
      ShowLabel(1900 + l, 10, 10.0f + 30 * l, FontMedium, text, 0);
    }
  };
  frame(0);
  Allocations = 0;
  Counting = true;
  for (int n = 1; n <= 10; ++n) frame(n);
  Counting = false;
  EXPECT_EQ(Allocations.load(), 0);
  EXPECT_GT(Application.sprites[1903]->triangleCount, 0u);
}

}  // namespace
}  // namespace overlaytest
