// The logo intro and title: block motion at known frame times, the stage changes by
// key, button and timer, the pool entries released at the title, and the version label.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/screens.h"
#include "app/util.h"
#include "game/options.h"
#include "media/mesh_object.h"
#include "overlay/bitmap_font.h"
#include "overlay/fade.h"
#include "overlay/slots.h"
#include "overlay/sprite.h"
#include "platform/gfx/gfx.h"
#include "platform/gfxx/math.h"
#include "platform/os/os.h"
#include "scene/camera.h"
#include "scene/logo_screen.h"
#include "scene/scene_object.h"

namespace {

constexpr float Pi = 3.14159265358979f;

class LogoScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    previous = here;
    // The generated content of the run folder: block meshes, texture, title, fonts.
    ASSERT_EQ(chdir(QUARVEND_GAME_DIR), 0);

    gfx::SetVsyncEnabled(false);
    ASSERT_EQ(gfx::CreateOffscreenDevice(800, 600, &dev), gfx::kOk);
    Application.device = dev;
    ASSERT_EQ(dev->GetDeviceCaps(&Application.caps), gfx::kOk);
    Application.windowed = 1;
    Application.backBuffer.width = 800;
    Application.backBuffer.height = 600;
    const char* fonts[3] = {"interface\\Font1E.tga", "interface\\Font1F.tga",
                            "interface\\Font1G.tga"};
    for (int i = 0; i < 3; ++i) {
      Application.fonts[i]->Load(dev, &Application.caps, fonts[i], i);
      Application.fonts[i]->OnDeviceRestored();
    }
    CreateFadeQuad();

    LogoClock = 0.0f;
    TitleCountdown = 10.0f;
    Options.textureSet = 1;
    GoToScreen(ScreenLogo);
  }

  void TearDown() override {
    Application.ReleaseMeshPool();
    Application.ReleaseAllSprites();
    for (SceneObject& o : Application.sceneObjects) o.inUse = 0;
    for (BitmapFont* f : Application.fonts) {
      f->OnDeviceLost();
      f->OnDeviceDestroyed();
    }
    ReleaseFadeQuad();
    FadeTime = 0;
    SceneEnabled = 0;
    Application.device = nullptr;
    if (dev != nullptr) dev->Release();
    dev = nullptr;
    ASSERT_EQ(chdir(previous.c_str()), 0);
  }

  static SceneObject& Block(int i) { return Application.sceneObjects[LogoBlocks[i]]; }

  gfx::Device* dev = nullptr;
  std::string previous;
};

}  // namespace

TEST_F(LogoScreenTest, BuildPlacesElevenBlocksAboveTheRowWithTheLogoCamera) {
  EXPECT_EQ(CurrentScreen, ScreenLogo);
  EXPECT_EQ(LogoPhase, 0);
  EXPECT_EQ(SceneEnabled, 1);
  EXPECT_EQ(Options.textureSet, 0);
  EXPECT_FLOAT_EQ(FieldOfView, Pi / 4);
  EXPECT_EQ(CameraEye.y, 10.0f);
  EXPECT_EQ(CameraTarget.x, -7.0f);
  EXPECT_EQ(CameraTarget.z, 120.0f);

  EXPECT_EQ(Application.meshPoolCount, 3);
  EXPECT_NE(Application.meshPool[0]->GetSystemMesh(), nullptr);
  EXPECT_NE(Application.meshPool[1]->GetSystemMesh(), nullptr);

  const float xs[LogoBlockCount] = {-66, -55, -44, -33, -22, -9, 4, 15, 26, 37, 48};
  for (int i = 0; i < LogoBlockCount; ++i) {
    SCOPED_TRACE(i);
    ASSERT_LT(LogoBlocks[i], SceneObjectCount);
    const SceneObject& o = Block(i);
    EXPECT_EQ(o.position.x, xs[i]);
    EXPECT_EQ(o.position.z, 120.0f);
    const float rest = o.position.y - 50.0f;
    EXPECT_TRUE(rest >= 0.0f && rest <= 9.0f && rest == std::floor(rest)) << o.position.y;
    EXPECT_EQ(o.rotation[0], LogoRotationTables[0][i]);
    EXPECT_EQ(o.rotation[2], LogoRotationTables[2][i]);
    EXPECT_FLOAT_EQ(o.scale.x, 0.1f);
  }
  // The prompt label exists but is hidden.
  EXPECT_EQ(Application.sprites[3]->visible, 0);
}

TEST_F(LogoScreenTest, BlocksFallBounceAndSpinThenSinkAfterSixSeconds) {
  const float y0 = Block(0).position.y;
  UpdateLogoScreen(0.04f);
  // One frame: acceleration 0.01, speed 0.11, half a turn per second.
  EXPECT_NEAR(Block(0).position.y, y0 - 0.11f * 0.04f, 1e-5f);
  EXPECT_NEAR(Block(0).rotation[0], LogoRotationTables[0][0] + Pi * 0.04f, 1e-5f);
  EXPECT_NEAR(Block(0).rotation[1], LogoRotationTables[1][0] + Pi * 0.04f, 1e-5f);
  EXPECT_EQ(Block(0).rotation[2], LogoRotationTables[2][0]);
  EXPECT_EQ(Block(0).worldValid, 0);
  EXPECT_EQ(Block(0).moved, 1);

  // A block that would pass below the ground bounces with half its speed upwards.
  Block(1).position.y = 0.001f;
  LogoFallSpeed[1] = 1.0f;
  LogoFallAcceleration[1] = 0.0f;
  // A block that lands exactly on 0 does not bounce.
  Block(2).position.y = 0.01f;
  LogoFallSpeed[2] = 0.01f;
  LogoFallAcceleration[2] = -0.01f;
  UpdateLogoScreen(1.0f);
  EXPECT_EQ(Block(1).position.y, 0.0f);
  EXPECT_NEAR(LogoFallSpeed[1], -0.5f * 1.01f, 1e-5f);
  EXPECT_EQ(LogoFallAcceleration[1], 0.01f);
  EXPECT_EQ(Block(2).position.y, 0.0f);
  EXPECT_EQ(LogoFallSpeed[2], 0.01f);

  // Past six seconds: no spin, a fixed 0.1 per frame down for blocks above 0, no clamp.
  LogoClock = 6.0f;
  Block(3).position.y = 0.05f;
  Block(4).position.y = 20.0f;
  const float angle = Block(4).rotation[0];
  UpdateLogoScreen(0.5f);
  UpdateLogoScreen(0.5f);
  EXPECT_NEAR(Block(3).position.y, -0.05f, 1e-6f);
  EXPECT_NEAR(Block(4).position.y, 19.8f, 1e-4f);
  EXPECT_EQ(Block(4).rotation[0], angle);
}

TEST_F(LogoScreenTest, PromptAndItsFadeStartOnceAfterSixSeconds) {
  for (float clock : {5.99f, 6.0f}) {  // six seconds are not yet past six
    LogoClock = clock;
    UpdateLogoScreen(0.0f);
    EXPECT_EQ(LogoPromptShown, 0) << clock;
    EXPECT_EQ(FadeTime, 0.0f) << clock;
  }

  UpdateLogoScreen(0.02f);
  EXPECT_EQ(LogoPromptShown, 1);
  EXPECT_EQ(Application.sprites[3]->visible, 1);
  EXPECT_FLOAT_EQ(FadeTime, 0.0001f);
  EXPECT_FLOAT_EQ(FadeDuration, 3.0f);

  FadeTime = 1.5f;
  UpdateLogoScreen(0.02f);
  EXPECT_EQ(FadeTime, 1.5f);
}

TEST_F(LogoScreenTest, IntroEndsAfterElevenPointSevenSecondsAndTheTitleAfterTenMore) {
  LogoClock = 11.7f;
  UpdateLogoScreen(0.0f);
  EXPECT_EQ(LogoPhase, 0);
  const float y = Block(0).position.y;
  UpdateLogoScreen(0.001f);
  EXPECT_EQ(LogoPhase, 1);
  EXPECT_EQ(Block(0).position.y, y);  // no block moves in the switching frame

  // The title: scene off, pool empty, picture and version label, a five-second fade.
  EXPECT_EQ(SceneEnabled, 0);
  EXPECT_EQ(Application.meshPoolCount, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Application.meshPool[i]->GetSystemMesh(), nullptr) << i;
  EXPECT_EQ(Application.sprites[3]->visible, 0);
  EXPECT_EQ(Application.sprites[BackgroundSlot]->visible, 1);
  EXPECT_EQ(Application.sprites[1]->visible, 1);
  EXPECT_EQ(Application.sprites[1]->text[0], 'v');
  EXPECT_FLOAT_EQ(FadeDuration, 5.0f);

  UpdateLogoScreen(9.0f);
  EXPECT_EQ(CurrentScreen, ScreenLogo);
  UpdateLogoScreen(1.0f);  // the countdown reaches 0
  EXPECT_EQ(CurrentScreen, ScreenMainMenu);
  EXPECT_FLOAT_EQ(FieldOfView, Pi / 4);
}

TEST_F(LogoScreenTest, KeyOrLeftButtonReleasesMoveOnOtherMessagesDoNot) {
  for (std::uint32_t m : {os::WM_KEYDOWN, os::WM_LBUTTONDOWN, os::WM_RBUTTONUP, os::WM_MOUSEMOVE}) {
    HandleLogoScreenMessage(static_cast<std::int32_t>(m));
    EXPECT_EQ(LogoPhase, 0) << m;
  }
  HandleLogoScreenMessage(static_cast<std::int32_t>(os::WM_LBUTTONUP));
  EXPECT_EQ(LogoPhase, 1);
  EXPECT_EQ(CurrentScreen, ScreenLogo);
  HandleLogoScreenMessage(static_cast<std::int32_t>(os::WM_RBUTTONUP));
  EXPECT_EQ(CurrentScreen, ScreenLogo);
  HandleLogoScreenMessage(static_cast<std::int32_t>(os::WM_KEYUP));
  EXPECT_EQ(CurrentScreen, ScreenMainMenu);
}

TEST(VersionLabel, DayMonthAndYearOfTheFileDate) {
  const char* tz = std::getenv("TZ");
  const std::string savedTz = tz != nullptr ? tz : "";
  const char* name = "version_probe.bin";
  std::FILE* f = std::fopen(name, "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  struct Case {
    const char* tz;
    std::int64_t seconds;
    const char* want;
  };
  const Case cases[] = {
      {"UTC", 1772712000, "v05.03.2026"},    // 2026-03-05 12:00 UTC
      {"UTC", 1798761599, "v31.12.2026"},    // 2026-12-31 23:59:59 UTC
      {"UTC-2", 1798761599, "v01.01.2027"},  // two hours east: already the new year
      {"UTC", 946684800, "v01.01.2000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    setenv("TZ", c.tz, 1);
    tzset();
    utimbuf times{static_cast<std::time_t>(c.seconds), static_cast<std::time_t>(c.seconds)};
    ASSERT_EQ(utime(name, &times), 0);
    char text[32] = "";
    EXPECT_EQ(FormatVersionText(name, text, sizeof text), 1);
    EXPECT_STREQ(text, c.want);
  }
  std::remove(name);
  char text[32] = "untouched";
  EXPECT_EQ(FormatVersionText("no_such_file.exe", text, sizeof text), 0);
  EXPECT_STREQ(text, "untouched");

  if (tz != nullptr) setenv("TZ", savedTz.c_str(), 1); else unsetenv("TZ");
  tzset();
}

namespace {

struct ScreenPoint {
  float x, y;
};

// A point of a block through world, view and projection to the 800 x 600 viewport.
ScreenPoint Project(const gfx::Vector3& local, const gfx::Matrix& world, const gfx::Matrix& view,
                    const gfx::Matrix& projection) {
  gfx::Matrix all;
  gfxx::MatrixMultiply(&all, &world, &view);
  gfxx::MatrixMultiply(&all, &all, &projection);
  gfx::Vector3 ndc;
  gfxx::Vec3TransformCoord(&ndc, &local, &all);
  return {(ndc.x + 1.0f) * 400.0f, (1.0f - ndc.y) * 300.0f};
}

}  // namespace

// 3.68 seconds of the intro at 25 frames a second from a known seed, when the lower blocks
// have bounced once and the higher ones still fall, redone here from the rules: the heights
// drawn in block order, the per-frame fall with its bounce, the spin, the logo camera. Every block's centre and one corner must land where the rules put them,
// and the frame drawn must show the block at its centre.
TEST_F(LogoScreenTest, FrameMidFallShowsEveryBlockWhereTheRulesPutIt) {
  constexpr std::uint32_t Seed = 1234;
  constexpr float Step = 0.04f;
  constexpr int Frames = 92;
  Application.ReleaseMeshPool();
  LogoClock = 0.0f;
  os::SeedRandom(Seed);
  GoToScreen(ScreenLogo);
  for (int f = 0; f < Frames; ++f) UpdateLogoScreen(Step);

  const float offsets[LogoBlockCount] = {59, 59, 59, 59, 59, 57, 55, 55, 55, 55, 55};
  const float angles[3][LogoBlockCount] = {
      {0, Pi, 0, 0, Pi / 2, 0, 0, 0, 0, Pi / 2, 3 * Pi / 2},
      {0, 0, Pi / 2, 3 * Pi / 2, 0, Pi / 2, Pi, Pi / 2, 0, 0, 0},
      {0, Pi, 0, 0, Pi, -Pi / 2, 0, 0, 0, Pi, Pi}};
  const gfx::Vector3 eye{0, 10, 0}, target{-7, 0, 120}, up{0, 1, 0};
  gfx::Matrix view, projection;
  gfxx::MatrixLookAtLH(&view, &eye, &target, &up);
  gfxx::MatrixPerspectiveFovLH(&projection, Pi / 4, 800.0f / 600.0f, 1.0f, FarPlane);

  os::SeedRandom(Seed);
  float heights[LogoBlockCount];
  for (float& y : heights) y = 50.0f + static_cast<float>(RandomBelow(10));

  ASSERT_EQ(Application.OnDraw(), 0);
  std::vector<std::uint32_t> px;
  std::uint32_t w = 0, h = 0;
  ASSERT_EQ(dev->ReadBackBuffer(&px, &w, &h), gfx::kOk);

  for (int i = 0; i < LogoBlockCount; ++i) {
    SCOPED_TRACE(i);
    float y = heights[i], v = 0.1f, a = 0.0f, spin = 0.0f;
    for (int f = 0; f < Frames; ++f) {
      a += 0.01f;
      v += a;
      y -= v * Step;
      if (y < 0.0f) {
        y = 0.0f;
        v *= -0.5f;
        a = 0.01f;
      }
      spin += 2.0f * Pi * 0.5f * Step;
    }
    gfx::Matrix m, rx, ry, rz;
    gfxx::MatrixScaling(&m, 0.1f, 0.1f, 0.1f);
    m._41 = -7.0f + 11.0f * static_cast<float>(i) - offsets[i];
    m._42 = y;
    m._43 = 120.0f;
    MakeRotationX(&rx, angles[0][i] + spin);
    MakeRotationY(&ry, angles[1][i] + spin);
    MakeRotationZ(&rz, angles[2][i]);
    gfxx::MatrixMultiply(&m, &ry, &m);
    gfxx::MatrixMultiply(&m, &rx, &m);
    gfxx::MatrixMultiply(&m, &rz, &m);

    SceneObject& o = Block(i);
    ApplySceneObjectTransform(&o, 0);
    for (const gfx::Vector3& point : {gfx::Vector3{0, 0, 0}, gfx::Vector3{50, 50, 50}}) {
      const ScreenPoint want = Project(point, m, view, projection);
      const ScreenPoint got =
          Project(point, o.world, Application.viewMatrix, Application.projectionMatrix);
      EXPECT_NEAR(got.x, want.x, 0.5f) << point.x;
      EXPECT_NEAR(got.y, want.y, 0.5f) << point.x;
    }
    // The block is drawn around its centre: most pixels there are not the black clear.
    const ScreenPoint centre = Project({0, 0, 0}, m, view, projection);
    ASSERT_TRUE(centre.x >= 4 && centre.x < 796 && centre.y >= 4 && centre.y < 596);
    int lit = 0;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx)
        lit += (px[static_cast<std::size_t>(centre.y + dy) * w +
                   static_cast<std::size_t>(centre.x + dx)] & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 25);
  }
}
