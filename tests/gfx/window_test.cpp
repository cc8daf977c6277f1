// The device on the program's own window, and the debug lines of refused calls.
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/os/native.h"
#include "platform/os/os.h"

namespace {

using namespace gfxtest;

// The windows of both tests are created with this style. The first test swaps it for the
// full-screen one just before it resets the device.
constexpr std::uint32_t kFramedStyle = 0x90C20000u;
constexpr std::uint32_t kFullScreenStyle = 0x90080000u;

// One device and one window pass through both modes. It is created windowed, then taken to full
// screen by Reset, so the second half also checks that the mapping follows a reset and isn't fixed
// at creation.
TEST(GfxOnOsWindow, WindowedThenDesktopFullScreenWithTheCursorMapping) {
  os::Window* window = os::CreateMainWindow("gfx test", kFramedStyle, 320, 240,
                                            os::DefaultWindowProc, 0);
  ASSERT_NE(window, nullptr);
  gfx::SetVsyncEnabled(false);
  gfx::System* sys = gfx::OpenSystem();
  ASSERT_NE(sys, nullptr);
  // The back buffer size is left unset. CreateDevice writes the size it chose back into ps, which
  // the checks after it read.
  gfx::PresentSettings ps;
  ps.windowed = true;
  ps.backBufferFormat = gfx::Format::X8R8G8B8;
  ps.backBufferCount = 2;
  ps.enableAutoDepthStencil = true;
  ps.autoDepthStencilFormat = gfx::Format::D24S8;
  ps.deviceWindow = window;
  gfx::Device* dev = nullptr;
  ASSERT_EQ(sys->CreateDevice(0, gfx::DeviceType::Hal, window,
                              gfx::CreateHardwareVertexProcessing | gfx::CreateMultithreaded, &ps,
                              &dev),
            gfx::kOk);
  EXPECT_EQ(ps.backBufferWidth, 320u);  // the client size, as the window has it
  EXPECT_EQ(ps.backBufferHeight, 240u);
  ASSERT_EQ(dev->Clear(0, nullptr, gfx::ClearTarget, 0xFF00FF00u, 1, 0), gfx::kOk);
  ASSERT_EQ(dev->Present(), gfx::kOk);
  os::PresentMapping m = os::GetPresentMapping(window);
  EXPECT_EQ(m.backBufferWidth, 320);
  // In windowed mode the picture spans the full width of the drawable, with no bars at the sides.
  EXPECT_EQ(m.destWidth, m.drawableWidth);
  EXPECT_FALSE(os::IsFullscreenPresented(window));

  os::SetWindowStyle(window, kFullScreenStyle);
  ps.windowed = false;
  // ps still holds the 320 by 240 that CreateDevice wrote into it, so the full-screen size has to
  // be given explicitly.
  ps.backBufferWidth = 800;
  ps.backBufferHeight = 600;
  ps.backBufferCount = 1;
  ps.swapEffect = gfx::SwapEffect::Flip;
  ps.presentationInterval = gfx::PresentIntervalOne;
  ASSERT_EQ(dev->Reset(&ps), gfx::kOk);
  EXPECT_TRUE(os::IsFullscreenPresented(window));
  ASSERT_EQ(dev->Clear(0, nullptr, gfx::ClearTarget, 0xFFFF0000u, 1, 0), gfx::kOk);
  ASSERT_EQ(dev->Present(), gfx::kOk);
  m = os::GetPresentMapping(window);
  EXPECT_EQ(m.backBufferWidth, 800);
  EXPECT_EQ(m.backBufferHeight, 600);
  // The whole back buffer lands inside the drawable, centred, with its aspect kept.
  EXPECT_GT(m.destWidth, 0);
  EXPECT_LE(m.destX + m.destWidth, m.drawableWidth);
  EXPECT_LE(m.destY + m.destHeight, m.drawableHeight);
  // For example, a 1920 by 1080 drawable would give a 1440 by 1080 picture: 1440 * 600 / 1080 =
  // 800, and destX = (1920 - 1440) / 2 = 240. The tolerance of 2 leaves room for rounding to whole
  // pixels.
  EXPECT_NEAR(m.destWidth * 600.0 / m.destHeight, 800.0, 2.0);
  EXPECT_EQ(m.destX, (m.drawableWidth - m.destWidth) / 2);

  // A count of 0 shows that nothing else still holds the device or the system. The window goes
  // last because the device presents to it.
  EXPECT_EQ(dev->Release(), 0u);
  EXPECT_EQ(sys->Release(), 0u);
  os::DestroyWindow(window);
}

// Collect receives only the text, so the vector to fill is reached through this global. Each test
// points it at a local vector and has to remove the sink before that vector dies.
std::vector<std::string>* g_lines = nullptr;
void Collect(const char* text) { g_lines->push_back(text); }

TEST_F(DeviceTest, RefusedCallsSayWhyOnTheDebugOutput) {
  std::vector<std::string> lines;
  g_lines = &lines;
  os::SetDebugSink(Collect);
  struct Case {
    const char* what;
    gfx::Result result;
    const char* expect;
  };
  gfx::VertexBuffer* vb = nullptr;
  // The buffer is 32 bytes long. The Lock case below asks for 32 bytes from offset 16, which ends
  // at byte 48.
  ASSERT_EQ(dev->CreateVertexBuffer(32, 0, 0, gfx::Pool::Managed, &vb), gfx::kOk);
  void* p = nullptr;
  gfx::Texture* tex = nullptr;
  const std::uint32_t decl[] = {gfx::DeclStream(0), gfx::DeclReg(0, gfx::DeclFloat3),
                                gfx::DeclEnd()};
  const std::uint32_t notShader[] = {1, 2, 3};
  std::uint32_t handle = 0;
  // With a scene open and a vertex format set, the draw below lacks only its vertex stream, and
  // that is what its message has to name.
  dev->BeginScene();
  dev->SetVertexShader(kColorFvf);
  // The refused calls run while this array is being initialised. A braced list is evaluated from
  // left to right, so lines[i] is the message of cases[i].
  Case cases[] = {
      {"state", dev->SetRenderState(static_cast<gfx::RenderState>(500), 1), "render state 500"},
      {"format", dev->CreateTexture(8, 8, 1, 0, static_cast<gfx::Format>(77777), gfx::Pool::Managed,
                                    &tex),
       "format 77777"},
      {"lock", vb->Lock(16, 32, &p, 0), "outside"},
      {"stream", dev->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 1), "stream 0"},
      {"shader", dev->CreateVertexShader(decl, notShader, &handle, 0), "vertex shader"},
  };
  dev->EndScene();
  // The sink is removed before the checks because a failing ASSERT leaves the function at once,
  // and later messages would then go to a destroyed vector.
  os::SetDebugSink(nullptr);
  // One line for each refusal, no more. The equal sizes also keep lines[i] in range in the loop.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_LT(cases[i].result, 0) << cases[i].what;
    EXPECT_NE(lines[i].find(cases[i].expect), std::string::npos) << lines[i];
    EXPECT_EQ(lines[i].back(), '\n');
  }
  vb->Release();
}

// A sprite whose set-up failed has no state blocks: the batch asks for block 0 every frame.
TEST_F(DeviceTest, ARefusalRepeatedEveryFrameIsWrittenOnce) {
  std::vector<std::string> lines;
  g_lines = &lines;
  os::SetDebugSink(Collect);
  // Five frames make ten refused calls but only two different messages, so two lines are expected
  // from this loop.
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_LT(dev->CaptureStateBlock(0), 0);
    EXPECT_LT(dev->ApplyStateBlock(0), 0);
  }
  // The same call with another block number is a new message, so it is written although
  // ApplyStateBlock was already reported for block 0.
  EXPECT_LT(dev->ApplyStateBlock(12345), 0);
  os::SetDebugSink(nullptr);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "gfx: CaptureStateBlock with unknown block 0\n");
  EXPECT_EQ(lines[1], "gfx: ApplyStateBlock with unknown block 0\n");
  EXPECT_EQ(lines[2], "gfx: ApplyStateBlock with unknown block 12345\n");
}

}  // namespace

namespace {

TEST(GfxOnOsWindow, OneDeviceAtATimeAndANewOneAfterRelease) {
  os::Window* window = os::CreateMainWindow("gfx test", kFramedStyle, 160, 120,
                                            os::DefaultWindowProc, 0);
  ASSERT_NE(window, nullptr);
  gfx::System* sys = gfx::OpenSystem();
  ASSERT_NE(sys, nullptr);
  gfx::PresentSettings ps;
  ps.windowed = true;
  ps.backBufferFormat = gfx::Format::X8R8G8B8;
  ps.enableAutoDepthStencil = true;
  ps.autoDepthStencilFormat = gfx::Format::D16;
  // The second round can create its device on the same window only because the first round
  // released its own.
  for (gfx::DeviceType type : {gfx::DeviceType::Hal, gfx::DeviceType::Ref}) {
    // CreateDevice may write into the settings it is given, so each call gets a fresh copy of ps.
    gfx::PresentSettings settings = ps;
    gfx::Device* dev = nullptr;
    ASSERT_EQ(sys->CreateDevice(0, type, window, gfx::CreateSoftwareVertexProcessing, &settings,
                                &dev),
              gfx::kOk);
    gfx::Caps caps;
    ASSERT_EQ(dev->GetDeviceCaps(&caps), gfx::kOk);
    EXPECT_EQ(caps.deviceType, type);
    gfx::PresentSettings again = ps;
    gfx::Device* second = nullptr;
    // The first device is still alive here, so the second is refused, and the out pointer has to
    // stay null.
    EXPECT_EQ(sys->CreateDevice(0, type, window, 0x20, &again, &second), gfx::kInvalidCall);
    EXPECT_EQ(second, nullptr);
    ASSERT_EQ(dev->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, 0xFF0000FFu, 1, 0),
              gfx::kOk);
    EXPECT_EQ(dev->Present(), gfx::kOk);
    EXPECT_EQ(dev->Release(), 0u);
  }
  EXPECT_EQ(sys->Release(), 0u);
  os::DestroyWindow(window);
}

}  // namespace
