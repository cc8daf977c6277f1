// Where the back buffer lands in the window.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gfx/gl_device.h"

namespace {

// The scale is the smaller of the two ratios, and the spare space is split evenly. For 800x600 in
// 1920x1080 the ratios are 2.4 and 1.8, so the picture is 1440x1080 and x is (1920 - 1440) / 2 =
// 240. Nearest filtering is expected only at the whole scales 1 and 2; 1.28, 1.8 and one half
// expect the smooth filter.
TEST(PresentFit, KeepsTheAspectCentresAndFiltersByScale) {
  struct Case {
    // Back buffer size, then drawable size, then the rectangle expected back.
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

#include <SDL.h>
#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/os/native.h"
#include "platform/os/os.h"

namespace {

using namespace gfxtest;

constexpr std::uint32_t kFramedStyle = 0x90C20000u;
constexpr std::uint32_t kFullScreenStyle = 0x90080000u;

// Red changes by 37 per column and by 11 per row (mod 256), so a picture shifted by a single pixel
// cannot match. Pattern(1, 0) is 0xFF250500 and Pattern(0, 1) is 0xFF0B0503.
std::uint32_t Pattern(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t r = (x * 37 + y * 11) & 0xFF, g = ((x ^ y) * 5) & 0xFF, b = (x * y + 3 * y) & 0xFF;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// Fills the back buffer with Pattern through a point-sampled 1:1 quad, then returns the
// back buffer as the device holds it.
std::vector<std::uint32_t> DrawPattern(gfx::Device* dev, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint32_t> px;
  gfx::Texture* tex = nullptr;
  EXPECT_EQ(dev->CreateTexture(1024, 1024, 1, 0, gfx::Format::X8R8G8B8, gfx::Pool::Managed, &tex), gfx::kOk);
  if (tex == nullptr) return px;
  gfx::LockedRect lr;
  EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), gfx::kOk);
  for (std::uint32_t y = 0; y < 1024; ++y)
    for (std::uint32_t x = 0; x < 1024; ++x) {
      const std::uint32_t v = Pattern(x, y);
      // Rows are stepped by the pitch the lock returned, which need not be 1024 * 4.
      std::memcpy(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &v, 4);
    }
  tex->UnlockRect(0);
  using gfx::StageState;
  dev->BeginScene();
  dev->SetTexture(0, tex);
  dev->SetTextureStageState(0, StageState::MinFilter, gfx::TexfPoint);
  dev->SetTextureStageState(0, StageState::MagFilter, gfx::TexfPoint);
  dev->SetTextureStageState(0, StageState::ColorOp, gfx::TopSelectArg1);
  dev->SetTextureStageState(0, StageState::ColorArg1, gfx::TaTexture);
  dev->SetVertexShader(kScreenFvf);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // Pixel centres are whole numbers, so the half-pixel shift makes the quad cover pixels 0 to w -
  // 1 and puts pixel x at u = (x + 0.5) / 1024, the middle of texel x. Without it each sample
  // would fall on the border between two texels.
  ScreenVertex q[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                       {fw - 0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, fw / 1024, 0},
                       {-0.5f, fh - 0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, fh / 1024},
                       {fw - 0.5f, fh - 0.5f, 0.5f, 1, 0xFFFFFFFFu, fw / 1024, fh / 1024}};
  EXPECT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, q, sizeof q[0]), gfx::kOk);
  dev->EndScene();
  // A bound texture is also held by the device, so it is unbound before the test gives up its own
  // reference.
  dev->SetTexture(0, nullptr);
  tex->Release();
  std::uint32_t rw = 0, rh = 0;
  EXPECT_EQ(dev->ReadBackBuffer(&px, &rw, &rh), gfx::kOk);
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);
  return px;
}

// The window's framebuffer as the present leaves it, top row first. The offscreen driver
// keeps nothing readable after a swap, so the swap is wrapped here: when asked, the
// framebuffer is read just before the real swap.
std::vector<std::uint32_t>* g_shown = nullptr;

// Needs a current GL context and window. GL returns the bottom row first, so the rows are turned
// over to match the back buffer's order.
void ReadWindow(std::vector<std::uint32_t>* out) {
  GLint view[4] = {};
  SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &view[2], &view[3]);
  const int w = view[2], h = view[3];
  // The read binding is saved and put back, so reading the window does not change GL state behind
  // the device's back.
  GLint bound = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  std::vector<std::uint32_t> rows(static_cast<std::size_t>(w) * h);
  // This format and type pair packs each pixel as 0xAARRGGBB, the layout Pattern uses, so the
  // words compare directly.
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
  out->assign(rows.size(), 0);
  for (int y = 0; y < h; ++y)
    std::memcpy(&(*out)[static_cast<std::size_t>(y) * w], &rows[static_cast<std::size_t>(h - 1 - y) * w], w * 4u);
}

}  // namespace

// Stands in front of SDL's own function: the program's definition is found before the shared
// library's, so the device's swap comes here. It has to sit outside the unnamed namespace, which
// would make it local to this translation unit.
extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
  if (g_shown != nullptr) ReadWindow(g_shown);
  using Swap = void (*)(SDL_Window*);
  // RTLD_NEXT looks past this definition; an ordinary lookup could find this function again and
  // recurse without end. The static keeps the result after the first swap.
  static const auto real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  if (real != nullptr) real(window);
}

namespace {

// The capture is armed for one Present only. g_shown points at a local vector, so it must be
// cleared before returning or a later swap would write through a dead pointer. If no swap happens
// the result is empty, which the callers' size checks catch.
std::vector<std::uint32_t> PresentAndRead(gfx::Device* dev) {
  std::vector<std::uint32_t> shown;
  g_shown = &shown;
  EXPECT_EQ(dev->Present(), gfx::kOk);
  g_shown = nullptr;
  return shown;
}

// The colour at window pixel (x, y) of a picture scaled into mapping m: at a whole-number
// scale its nearest pixel, otherwise what GL's bilinear filter gives, the picture's own
// pixels clamped at its edges; black outside it.
std::uint32_t Expected(const std::vector<std::uint32_t>& bb, const os::PresentMapping& m, int x, int y) {
  if (x < m.destX || y < m.destY || x >= m.destX + m.destWidth || y >= m.destY + m.destHeight)
    return 0xFF000000u;
  const double u = (x - m.destX + 0.5) * m.backBufferWidth / m.destWidth - 0.5;
  const double v = (y - m.destY + 0.5) * m.backBufferHeight / m.destHeight - 0.5;
  const int scale = m.destWidth / m.backBufferWidth;
  if (m.destWidth == scale * m.backBufferWidth && m.destHeight == scale * m.backBufferHeight)
    return bb[static_cast<std::size_t>((y - m.destY) / scale) * m.backBufferWidth + (x - m.destX) / scale];
  const int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
  const double fu = u - u0, fv = v - v0;
  auto texel = [&](int tx, int ty, int c) {
    tx = std::clamp(tx, 0, m.backBufferWidth - 1);
    ty = std::clamp(ty, 0, m.backBufferHeight - 1);
    return static_cast<double>(bb[static_cast<std::size_t>(ty) * m.backBufferWidth + tx] >> (8 * c) & 0xFF);
  };
  std::uint32_t out = 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    const double top = texel(u0, v0, c) * (1 - fu) + texel(u0 + 1, v0, c) * fu;
    const double bottom = texel(u0, v0 + 1, c) * (1 - fu) + texel(u0 + 1, v0 + 1, c) * fu;
    out |= static_cast<std::uint32_t>(std::lround(top * (1 - fv) + bottom * fv)) << (8 * c);
  }
  return out;
}

int CountBad(const std::vector<std::uint32_t>& shown, const std::vector<std::uint32_t>& bb,
             const os::PresentMapping& m, int tolerance, bool report = true) {
  if (shown.size() != static_cast<std::size_t>(m.drawableWidth) * m.drawableHeight) {
    if (report) ADD_FAILURE() << "read " << shown.size() << " pixels of a " << m.drawableWidth << "x" << m.drawableHeight << " drawable";
    return m.drawableWidth * m.drawableHeight + 1;
  }
  int bad = 0;
  for (int y = 0; y < m.drawableHeight; ++y)
    for (int x = 0; x < m.drawableWidth; ++x) {
      const std::uint32_t want = Expected(bb, m, x, y);
      const std::uint32_t got = shown[static_cast<std::size_t>(y) * m.drawableWidth + x];
      for (int c = 0; c < 3; ++c)
        if (std::abs(static_cast<int>(got >> (8 * c) & 0xFF) - static_cast<int>(want >> (8 * c) & 0xFF)) >
            tolerance) {
          if (++bad <= 3 && report)
            ADD_FAILURE() << "window pixel (" << x << ", " << y << ") is " << std::hex << got
                          << ", wanted " << want;
          break;
        }
    }
  return bad;
}

TEST(PresentPicture, TheWindowShowsTheBackBufferUprightAtEveryScale) {
  os::Window* window = os::CreateMainWindow("gfx test", kFramedStyle, 320, 240,
                                            os::DefaultWindowProc, 0);
  ASSERT_NE(window, nullptr);
  gfx::SetVsyncEnabled(false);
  gfx::System* sys = gfx::OpenSystem();
  ASSERT_NE(sys, nullptr);
  gfx::PresentSettings ps;
  ps.windowed = true;
  ps.backBufferFormat = gfx::Format::X8R8G8B8;
  ps.deviceWindow = window;
  gfx::Device* dev = nullptr;
  ASSERT_EQ(sys->CreateDevice(0, gfx::DeviceType::Hal, window, gfx::CreateHardwareVertexProcessing, &ps, &dev),
            gfx::kOk);

  // Windowed, one to one: every pixel exact.
  std::vector<std::uint32_t> bb = DrawPattern(dev, 320, 240);
  std::vector<std::uint32_t> shown = PresentAndRead(dev);
  os::PresentMapping m = os::GetPresentMapping(window);
  ASSERT_EQ(m.drawableWidth, 320);
  ASSERT_EQ(m.destWidth, 320);
  ASSERT_EQ(shown.size(), 320u * m.drawableHeight);
  EXPECT_EQ(CountBad(shown, bb, m, 0), 0);

  // A smaller back buffer is scaled up to the window, bilinear, and centred in black.
  ps.backBufferWidth = 128;
  ps.backBufferHeight = 80;
  ASSERT_EQ(dev->Reset(&ps), gfx::kOk);
  bb = DrawPattern(dev, 128, 80);
  shown = PresentAndRead(dev);
  m = os::GetPresentMapping(window);
  ASSERT_EQ(m.destWidth, 320);  // scale 2.5, letter-boxed
  ASSERT_EQ(m.destHeight, 200);
  ASSERT_EQ(shown.size(), 320u * 240u);
  EXPECT_EQ(CountBad(shown, bb, m, 2), 0);

  // Each reset makes the back buffer anew: another scale that is not whole filters again,
  // and a whole one goes back to exact pixels.
  const struct {
    std::uint32_t w, h;
    int tolerance;
  } sizes[] = {{100, 75, 2}, {160, 120, 0}, {128, 80, 2}, {320, 240, 0}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    ps.backBufferWidth = size.w;
    ps.backBufferHeight = size.h;
    ASSERT_EQ(dev->Reset(&ps), gfx::kOk);
    bb = DrawPattern(dev, size.w, size.h);
    shown = PresentAndRead(dev);
    m = os::GetPresentMapping(window);
    ASSERT_EQ(shown.size(), 320u * 240u);
    EXPECT_EQ(CountBad(shown, bb, m, size.tolerance), 0);
  }

  EXPECT_EQ(dev->Release(), 0u);
  EXPECT_EQ(sys->Release(), 0u);
  os::DestroyWindow(window);
}

// The window's picture once the window has taken the size it was asked for: X applies a
// switch between window and full screen a little later, so the pattern is drawn and
// presented until the drawable has the wanted size and shows the back buffer (`bb`, w x h),
// for up to five seconds.
std::vector<std::uint32_t> PresentSettled(gfx::Device* dev, os::Window* window, std::uint32_t w,
                                          std::uint32_t h, int wantW, int wantH,
                                          std::vector<std::uint32_t>* bb, int tolerance) {
  std::vector<std::uint32_t> shown;
  for (int attempt = 0; attempt < 250; ++attempt) {
    os::Message msg;
    while (os::PeekMessage(&msg, true)) os::DispatchMessage(msg);
    *bb = DrawPattern(dev, w, h);
    shown = PresentAndRead(dev);
    const os::PresentMapping m = os::GetPresentMapping(window);
    if (m.drawableWidth == wantW && m.drawableHeight == wantH && CountBad(shown, *bb, m, tolerance, false) == 0)
      break;
    os::SleepMilliseconds(20);
  }
  return shown;
}

// The settings the framework fills for a new device in a window or in full screen.
gfx::PresentSettings FrameworkSettings(os::Window* window, bool windowed, int clientW, int clientH) {
  gfx::PresentSettings ps;
  ps.windowed = windowed;
  ps.backBufferWidth = windowed ? static_cast<std::uint32_t>(clientW) : 800;
  ps.backBufferHeight = windowed ? static_cast<std::uint32_t>(clientH) : 600;
  ps.backBufferFormat = gfx::Format::X8R8G8B8;
  ps.backBufferCount = windowed ? 2 : 1;
  ps.swapEffect = windowed ? gfx::SwapEffect::Discard : gfx::SwapEffect::Flip;
  ps.presentationInterval = windowed ? gfx::PresentIntervalDefault : gfx::PresentIntervalOne;
  ps.enableAutoDepthStencil = true;
  ps.autoDepthStencilFormat = gfx::Format::D24S8;
  ps.deviceWindow = window;
  return ps;
}

// A device released and made again on the same window, through each change the device
// dialog offers (window and full screen, either kind of device, each adapter), presents
// its back buffer as the first device did: the picture, its scale and filter, the bars;
// and so it does after a reset into the other state.
TEST(PresentPicture, EveryDeviceMadeAgainOnTheWindowShowsItsBackBuffer) {
  ASSERT_TRUE(os::Startup());
  SDL_DisplayMode desktop{};
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
  // The offscreen driver's window surface keeps the size the window was made with, so
  // there the window is as large as the desktop that full screen fills.
  const bool fixedSurface = std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0;
  const int clientW = fixedSurface ? desktop.w : 640, clientH = fixedSurface ? desktop.h : 400;
  os::Window* window = os::CreateMainWindow("gfx test", kFramedStyle, clientW, clientH,
                                            os::DefaultWindowProc, 0);
  ASSERT_NE(window, nullptr);
  gfx::SetVsyncEnabled(false);
  gfx::System* sys = gfx::OpenSystem();
  ASSERT_NE(sys, nullptr);
  gfx::Caps caps;
  const bool refOffered = sys->GetDeviceCaps(0, gfx::DeviceType::Ref, &caps) == gfx::kOk;
  const std::uint32_t lastAdapter = sys->GetAdapterCount() - 1;

  // Draws the pattern and checks what the window shows.
  auto expectShown = [&](gfx::Device* dev, const gfx::PresentSettings& ps) {
    std::vector<std::uint32_t> bb;
    const int wantW = ps.windowed ? clientW : desktop.w, wantH = ps.windowed ? clientH : desktop.h;
    const std::vector<std::uint32_t> shown = PresentSettled(dev, window, ps.backBufferWidth, ps.backBufferHeight, wantW, wantH, &bb, 2);
    const os::PresentMapping m = os::GetPresentMapping(window);
    EXPECT_EQ(m.drawableWidth, wantW);
    EXPECT_EQ(m.drawableHeight, wantH);
    EXPECT_EQ(m.backBufferWidth, static_cast<int>(ps.backBufferWidth));
    EXPECT_EQ(m.backBufferHeight, static_cast<int>(ps.backBufferHeight));
    EXPECT_EQ(os::IsFullscreenPresented(window), !ps.windowed);
    EXPECT_EQ(CountBad(shown, bb, m, 2), 0);
  };

  struct Step {
    bool windowed;
    gfx::DeviceType type;
    std::uint32_t adapter;
  } steps[] = {
      {true, gfx::DeviceType::Hal, 0},  {false, gfx::DeviceType::Hal, 0},
      {true, gfx::DeviceType::Hal, 0},  {true, gfx::DeviceType::Ref, 0},
      {false, gfx::DeviceType::Ref, 0}, {false, gfx::DeviceType::Hal, 0},
      {false, gfx::DeviceType::Hal, lastAdapter}, {true, gfx::DeviceType::Ref, lastAdapter},
  };
  for (const Step& step : steps) {
    const gfx::DeviceType type = refOffered ? step.type : gfx::DeviceType::Hal;
    SCOPED_TRACE(std::string(step.windowed ? "window" : "full screen") +
                 (type == gfx::DeviceType::Ref ? ", reference" : ", hardware") + ", adapter " +
                 std::to_string(step.adapter));
    os::SetWindowStyle(window, step.windowed ? kFramedStyle : kFullScreenStyle);
    gfx::PresentSettings ps = FrameworkSettings(window, step.windowed, clientW, clientH);
    gfx::Device* dev = nullptr;
    ASSERT_EQ(sys->CreateDevice(step.adapter, type, window,
                                gfx::CreateSoftwareVertexProcessing | gfx::CreateMultithreaded, &ps, &dev),
              gfx::kOk);
    expectShown(dev, ps);
    {
      SCOPED_TRACE("then reset into the other state");
      os::SetWindowStyle(window, step.windowed ? kFullScreenStyle : kFramedStyle);
      ps = FrameworkSettings(window, !step.windowed, clientW, clientH);
      ASSERT_EQ(dev->Reset(&ps), gfx::kOk);
      expectShown(dev, ps);
    }
    EXPECT_EQ(dev->Release(), 0u);
  }
  EXPECT_EQ(sys->Release(), 0u);
  os::DestroyWindow(window);
}

}  // namespace
