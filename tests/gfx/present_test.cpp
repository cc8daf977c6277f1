// Where the back buffer lands in the window.
#include <gtest/gtest.h>

#include "platform/gfx/gl_device.h"

namespace {

TEST(PresentFit, KeepsTheAspectCentresAndFiltersByScale) {
  struct Case {
    std::uint32_t bw, bh;
    int dw, dh;
    int x, y, w, h;
    bool nearest;
  } cases[] = {
      {800, 600, 800, 600, 0, 0, 800, 600, true},      // windowed, one to one
      {800, 600, 1600, 1200, 0, 0, 1600, 1200, true},  // HiDPI drawable: whole scale
      {800, 600, 1024, 768, 0, 0, 1024, 768, false},   // 1.28
      {800, 600, 1920, 1080, 240, 0, 1440, 1080, false},  // pillar-boxed
      {800, 600, 1600, 1300, 0, 50, 1600, 1200, true},    // letter-boxed at scale 2
      {800, 600, 400, 300, 0, 0, 400, 300, false},        // shrunk
  };
  for (const auto& c : cases) {
    gfx::gl::BlitRect r = gfx::gl::FitBackBuffer(c.bw, c.bh, c.dw, c.dh);
    EXPECT_EQ(r.x, c.x) << c.dw << "x" << c.dh;
    EXPECT_EQ(r.y, c.y) << c.dw << "x" << c.dh;
    EXPECT_EQ(r.width, c.w) << c.dw << "x" << c.dh;
    EXPECT_EQ(r.height, c.h) << c.dw << "x" << c.dh;
    EXPECT_EQ(r.nearest, c.nearest) << c.dw << "x" << c.dh;
  }
}

}  // namespace
