// The keyboard camera: held keys, pan steps and limits, pitch, zoom and the inverse.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/game_app.h"
#include "app/screens.h"
#include "platform/gfx/gfx.h"
#include "platform/gfxx/gfxx.h"
#include "platform/os/native.h"
#include "platform/os/os.h"
#include "scene/camera.h"

namespace {

// The tests call HandleCameraKeys themselves, so the window has no message to act on.
os::LResult IgnoreProc(os::Window*, std::uint32_t, os::WParam, os::LParam) { return 0; }

// One window serves the whole suite, because the key events have to carry its id. The camera
// itself is kept in globals, which SetUp puts back before each test so that no test depends on the
// one before it.
class CameraTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window = os::CreateMainWindow("camera", os::WS_CAPTION | os::WS_SYSMENU, 320, 240,
                                  IgnoreProc, 0);
    ASSERT_NE(window, nullptr);
  }
  static void TearDownTestSuite() { os::DestroyWindow(window); }

  void SetUp() override {
    ReleaseAll();
    ScreenReady = 1;
    FrameFactor = 1.0f;
    // Heading 5 looks along +z, which matches the eye at z 0 and the target at z 100, both at
    // height 100.
    CameraHeading = 5;
    CameraPitch = -180.0f;
    CameraDistance = 420.0f;
    CameraDistanceGoal = 420.0f;
    ZoomStep = 10.0f;
    // Pan speeds start at zero and are worked out by a successful zoom step. Tests that need
    // panning through the keys must zoom first or set them.
    PanSpeedSide = 0.0f;
    PanSpeedForward = 0.0f;
    WorldMaxX = 3200.0f;
    WorldMaxZ = 1600.0f;
    CameraTarget = {100.0f, 100.0f, 100.0f};
    CameraEye = {100.0f, 100.0f, 0.0f};
  }
  void TearDown() override { ReleaseAll(); }

  // Pushes a made-up key event and drains the queue at once, so the held-key state is current when
  // the caller next runs HandleCameraKeys.
  static void Key(SDL_Keycode sym, bool down, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(os::NativeWindow(window));
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
    Drain();
  }
  static void Drain() {
    os::Message m;
    // The body is empty because taking the messages is enough to let the pushed event through;
    // none is dispatched.
    while (os::PeekMessage(&m, true)) {
    }
  }
  // Lists each key the tests press. A test that holds another key must add it here, or the key
  // stays down for the tests that follow.
  static void ReleaseAll() {
    for (SDL_Keycode k : {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_KP_PLUS, SDLK_KP_MINUS,
                          SDLK_z, SDLK_x, SDLK_LSHIFT, SDLK_LCTRL})
      Key(k, false);
  }
  static os::Window* window;
};
os::Window* CameraTest::window = nullptr;

void ExpectVec(const gfx::Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-3f);
  EXPECT_NEAR(v.y, y, 1e-3f);
  EXPECT_NEAR(v.z, z, 1e-3f);
}

}  // namespace

TEST_F(CameraTest, ArrowsMoveNothingUntilTheFirstZoomThenPanAtTheDistanceSpeeds) {
  Key(SDLK_RIGHT, true);
  HandleCameraKeys();
  ExpectVec(CameraTarget, 100, 100, 100);
  ExpectVec(CameraEye, 100, 100, 0);
  Key(SDLK_RIGHT, false);

  // Zoom in once: eye 10 nearer along the level line, so 90 away.
  CameraEye = {100.0f, 150.0f, 0.0f};
  Key(SDLK_z, true);
  HandleCameraKeys();
  Key(SDLK_z, false);
  // The eye starts 50 above and 100 behind the target, 111.80 away, and the step of 10 leaves
  // 101.80. The speeds follow from that: 1.018 sideways, 0.509 forward, and a next zoom step of
  // 2.036.
  const float full = std::sqrt(100.0f * 100.0f + 50.0f * 50.0f) - 10.0f;
  EXPECT_NEAR(PanSpeedSide, 0.01f * full, 1e-4f);
  EXPECT_NEAR(PanSpeedForward, 0.005f * full, 1e-4f);
  EXPECT_NEAR(ZoomStep, 0.02f * full, 1e-4f);
  // CameraDistance holds just the level part of the distance: 101.80 * 100 / 111.80 = 91.06.
  EXPECT_NEAR(CameraDistance, full * 100.0f / std::sqrt(12500.0f), 1e-3f);

  // Heading 5: right is +x, forward (up arrow) is +z; the eye keeps its offset.
  const gfx::Vector3 eye = CameraEye;
  // The frame factor scales the pan, so at 2 the sideways move is 2.036 instead of 1.018.
  FrameFactor = 2.0f;
  Key(SDLK_RIGHT, true);
  Key(SDLK_UP, true);
  HandleCameraKeys();
  ExpectVec(CameraTarget, 100 + 2 * PanSpeedSide, 100, 100 + 2 * PanSpeedForward);
  ExpectVec(CameraEye, eye.x + 2 * PanSpeedSide, eye.y, eye.z + 2 * PanSpeedForward);
}

TEST_F(CameraTest, ShiftOrCtrlFreezesEveryCameraKey) {
  // Speeds are set by hand so that an arrow would move the target if the modifier did not stop it.
  PanSpeedSide = PanSpeedForward = 5.0f;
  for (SDL_Keycode modifier : {SDLK_LSHIFT, SDLK_LCTRL}) {
    SCOPED_TRACE(modifier);
    Key(modifier, true, modifier == SDLK_LSHIFT ? KMOD_LSHIFT : KMOD_LCTRL);
    for (SDL_Keycode k : {SDLK_UP, SDLK_LEFT, SDLK_KP_PLUS, SDLK_z}) Key(k, true);
    HandleCameraKeys();
    ExpectVec(CameraTarget, 100, 100, 100);
    ExpectVec(CameraEye, 100, 100, 0);
    EXPECT_EQ(CameraPitch, -180.0f);
    ReleaseAll();
  }
  // Nothing either while the screen is not ready.
  ScreenReady = 0;
  // The loop has released the modifiers and the speeds are still 5, so it is ScreenReady alone
  // that stops this pan.
  Key(SDLK_LEFT, true);
  HandleCameraKeys();
  ExpectVec(CameraTarget, 100, 100, 100);
}

TEST_F(CameraTest, PanDirectionsFollowTheHeading) {
  struct Case {
    std::int32_t heading;
    std::int32_t direction;
    float dx, dy, dz;
  };
  // Each row gives the move for an amount of 1. Heading 4 has no ground direction, so forward and
  // right do nothing there, while up still works.
  const Case cases[] = {
      {1, PanUp, 0, 1, 0},       {5, PanDown, 0, -1, 0},    {1, PanForward, 0, 0, -1},
      {1, PanRight, -1, 0, 0},   {1, PanBackward, 0, 0, 1}, {1, PanLeft, 1, 0, 0},
      {3, PanForward, -1, 0, 0}, {3, PanRight, 0, 0, 1},    {3, PanBackward, 1, 0, 0},
      {3, PanLeft, 0, 0, -1},    {5, PanForward, 0, 0, 1},  {5, PanRight, 1, 0, 0},
      {7, PanForward, 1, 0, 0},  {7, PanRight, 0, 0, -1},   {7, PanLeft, 0, 0, 1},
      {4, PanForward, 0, 0, 0},  {4, PanRight, 0, 0, 0},    {4, PanUp, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "heading " << c.heading << " direction " << c.direction);
    CameraHeading = c.heading;
    CameraTarget = {100.0f, 100.0f, 100.0f};
    PanCameraTarget(c.direction, 3.0f);
    ExpectVec(CameraTarget, 100 + 3 * c.dx, 100 + 3 * c.dy, 100 + 3 * c.dz);
  }
}

TEST_F(CameraTest, PanKeepsTheTargetInsideTheWorld) {
  struct Case {
    gfx::Vector3 start;
    std::int32_t direction;
    float amount;
    gfx::Vector3 want;
  };
  // Height and z stop at 0 and x at WorldMaxX, but z stops one short of WorldMaxZ: 1590 + 50 would
  // be 1640 and becomes 1599.
  const Case cases[] = {
      {{10, 5, 10}, PanDown, 20, {10, 0, 10}},
      {{3190, 5, 10}, PanRight, 50, {3200, 5, 10}},      // heading 5: right is +x
      {{-7, 0, 120}, PanLeft, 50, {-57, 0, 120}},        // no lower limit on x
      {{10, 5, 10}, PanBackward, 50, {10, 5, 0}},        // heading 5: backward is -z
      {{10, 5, 1590}, PanForward, 50, {10, 5, 1599}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    CameraTarget = c.start;
    PanCameraTarget(c.direction, c.amount);
    ExpectVec(CameraTarget, c.want.x, c.want.y, c.want.z);
  }
}

TEST_F(CameraTest, KeypadPitchStepsHalfADegreeAndRefusesLowEyes) {
  Key(SDLK_KP_PLUS, true);
  HandleCameraKeys();
  EXPECT_FLOAT_EQ(CameraPitch, -179.5f);
  // The tangent repeats every 180 degrees, so -179.5 acts like 0.5: 0.00873 * 420 puts the eye
  // 3.665 above the target.
  EXPECT_NEAR(CameraEye.y - CameraTarget.y, std::tan(-179.5f * 0.017453292f) * 420.0f, 1e-3f);
  EXPECT_NEAR(CameraEye.y - CameraTarget.y, 3.665f, 0.01f);

  // Minus from -180 stays at the limit, whose height of 0 is refused.
  Key(SDLK_KP_PLUS, false);
  CameraPitch = -180.0f;
  const float eyeY = CameraEye.y;
  Key(SDLK_KP_MINUS, true);
  HandleCameraKeys();
  EXPECT_EQ(CameraPitch, -180.0f);
  EXPECT_EQ(CameraEye.y, eyeY);

  // None of these puts the eye above the target: -45 and 135 give -420, -89.5 lies far below, and
  // 0 gives exactly 0.
  for (float p : {-45.0f, -90.5f + 1.0f, 0.0f, 135.0f}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(SetCameraPitch(p), 0);
  }
  EXPECT_EQ(SetCameraPitch(30.0f), 1);
  EXPECT_NEAR(CameraEye.y, CameraTarget.y + std::tan(30.0f * 0.017453292f) * 420.0f, 1e-3f);
}

TEST_F(CameraTest, ZoomStepBeyondTheHeightLimitsIsUndone) {
  CameraTarget = {0.0f, 0.0f, 0.0f};
  CameraEye = {0.0f, 10.5f, 0.0f};
  // 77 does not follow from the two positions, so a distance recomputed by the refused step would
  // show.
  CameraDistance = 77.0f;
  ZoomStep = 0.6f;
  // Argument 1 moves the eye nearer and 0 moves it away. A refused step must leave position,
  // distance, zoom step and pan speeds as they were.
  ZoomCameraStep(1);  // would leave 9.9
  ExpectVec(CameraEye, 0, 10.5f, 0);
  EXPECT_EQ(CameraDistance, 77.0f);
  EXPECT_EQ(ZoomStep, 0.6f);
  EXPECT_EQ(PanSpeedSide, 0.0f);

  CameraEye = {0.0f, 1999.0f, 0.0f};
  ZoomStep = 2.0f;
  ZoomCameraStep(0);  // would leave 2001
  ExpectVec(CameraEye, 0, 1999.0f, 0);

  // The refused step left ZoomStep at 2, hence 1999 - 2. After the accepted one it becomes 39.94.
  ZoomCameraStep(1);  // 1997 is fine
  EXPECT_NEAR(CameraEye.y, 1997.0f, 1e-3f);
  EXPECT_NEAR(ZoomStep, 0.02f * 1997.0f, 1e-2f);
}

TEST_F(CameraTest, ZoomToGoalStopsAtTheGoalOrAtARefusal) {
  CameraEye = {100.0f, 200.0f, -320.0f};  // 420 away, 100 above
  CameraDistanceGoal = 420.0f;
  // The level distance is already 420, so no step is taken.
  ZoomCameraToGoal();
  ExpectVec(CameraEye, 100, 200, -320);

  CameraDistanceGoal = 300.0f;
  ZoomCameraToGoal();
  EXPECT_LE(CameraDistance, 300.0f);
  // After the first step each one is 2 percent of the distance, about 6 near 300, so the stop may
  // pass the goal but not by 10.
  EXPECT_GT(CameraDistance, 290.0f);

  // The height limit ends the repetition before the goal.
  CameraDistanceGoal = 1.0f;
  // Height shrinks in proportion, from 100 at 420, so the limit of 10 is met near a level distance
  // of 42, long before the goal of 1.
  ZoomCameraToGoal();
  EXPECT_GE(CameraEye.y - CameraTarget.y, 10.0f);
  EXPECT_GT(CameraDistance, 1.0f);
}

TEST_F(CameraTest, HeadingTurnsByQuarterTurns) {
  CameraPitch = 45.0f;
  CameraDistance = 200.0f;
  const std::int32_t order[] = {7, 1, 3, 5};
  // The eye sits opposite the view direction: heading 7 looks along +x, so the eye is at -200 in
  // x. At 45 degrees the height equals the distance, 200.
  const float offsets[][2] = {{-200, 0}, {0, 200}, {200, 0}, {0, -200}};
  for (int i = 0; i < 4; ++i) {
    RotateCameraHeading();
    EXPECT_EQ(CameraHeading, order[i]);
    ExpectVec(CameraEye, 100 + offsets[i][0], 100 + 200.0f, 100 + offsets[i][1]);
  }
}

TEST_F(CameraTest, AffineInverseUndoesTheMatrixAndRefusesProjections) {
  gfx::Matrix m{};
  // Rotation about y by 30 degrees, scale 2, then a translation.
  const float c = std::cos(0.5236f) * 2, s = std::sin(0.5236f) * 2;
  m._11 = c; m._13 = -s; m._22 = 2; m._31 = s; m._33 = c;
  // Translation stands in the fourth row, as the matrices multiply row vectors.
  m._41 = 5; m._42 = -3; m._43 = 9; m._44 = 1;
  gfx::Matrix inv{};
  ASSERT_EQ(InvertAffineMatrix(&inv, &m), os::kOk);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) {
      float sum = 0;
      for (int j = 0; j < 4; ++j) sum += m.m[r][j] * inv.m[j][k];
      EXPECT_NEAR(sum, r == k ? 1.0f : 0.0f, 1e-5f) << r << "," << k;
    }

  gfx::Matrix before = inv;
  gfx::Matrix projective = m;
  // An affine matrix has 0, 0, 0, 1 as its fourth column; a nonzero _34 breaks that and must be
  // refused, leaving the output untouched.
  projective._34 = 1.0f;
  EXPECT_EQ(InvertAffineMatrix(&inv, &projective), os::kInvalidArg);
  EXPECT_EQ(std::memcmp(&inv, &before, sizeof inv), 0);
}

TEST_F(CameraTest, ScreenToGroundFindsTheGroundAndEndsOnARisingRay) {
  // 800 wide at 4:3 means 600 high, so (400, 300) is the centre of the view and its ray runs from
  // the eye through the target.
  ScreenViewport.width = 800;
  AspectRatio = 800.0f / 600.0f;
  FieldOfView = 0.785398f;
  // Looking straight down from 300 above (heading 5, a target slightly ahead).
  CameraEye = {500.0f, 300.0f, 500.0f};
  CameraTarget = {500.0f, 0.0f, 500.01f};
  float x = 0, z = 0;
  ScreenToGround(400, 300, &x, &z);
  EXPECT_NEAR(x, 500.0f, 1.0f);
  EXPECT_NEAR(z, 500.0f, 1.0f);

  // Looking up towards -x on heading 3: nothing clamps, the walk still ends.
  CameraHeading = 3;
  CameraEye = {2000.0f, 10.0f, 500.0f};
  // The target is 490 above the eye, so the ray never comes down to the ground. All that is asked
  // is a finite x.
  CameraTarget = {1000.0f, 500.0f, 500.0f};
  ScreenToGround(400, 300, &x, nullptr);
  EXPECT_TRUE(std::isfinite(x));
}

TEST_F(CameraTest, ScreenToGroundSetsTheDevicesViewTransform) {
  gfx::Device* dev = nullptr;
  ASSERT_EQ(gfx::CreateOffscreenDevice(64, 64, &dev), gfx::kOk);
  Application.device = dev;
  ScreenViewport.width = 800;
  gfx::Matrix identity{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
  // The identity is set first so that the comparison below proves the call wrote a new view.
  dev->SetTransform(gfx::TransformType::View, &identity);

  CameraEye = {0.0f, 100.0f, -100.0f};
  CameraTarget = {0.0f, 0.0f, 0.0f};
  ScreenToGround(400, 300, nullptr, nullptr);
  gfx::Matrix view{}, want{};
  ASSERT_EQ(dev->GetTransform(gfx::TransformType::View, &view), gfx::kOk);
  gfxx::MatrixLookAtLH(&want, &CameraEye, &CameraTarget, &CameraUp);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(view.m[r][c], want.m[r][c], 1e-5f) << r << "," << c;

  // The pointer is cleared before the release so that later tests do not find a device that is
  // gone.
  Application.device = nullptr;
  dev->Release();
}

// The ground rectangle under the view from the two top corners of a 608-pixel view, per
// heading; the far edge is held within 2000 of the eye. Each heading is tried looking
// steeply down (the near corners count as they are) and almost level (the far edge runs
// to the world's border, more than 2000 away).
TEST_F(CameraTest, ViewGroundRectTakesItsEdgesByHeading) {
  // SetUp does not reset these globals, so the test saves them and puts them back at its end.
  const float savedFov = FieldOfView, savedAspect = AspectRatio, savedFar = FarPlane;
  const std::uint32_t savedWidth = ScreenViewport.width;
  ScreenViewport.width = 800;
  AspectRatio = 800.0f / 600.0f;
  FieldOfView = 0.785398f;
  FarPlane = 10000.0f;
  struct Case {
    std::int32_t heading;
    gfx::Vector3 forward, levelEye;
  };
  const Case cases[] = {{1, {0, 0, -1}, {1000, 100, 2500}},
                        {3, {-1, 0, 0}, {2500, 100, 800}},
                        {5, {0, 0, 1}, {1000, 100, -1000}},
                        {7, {1, 0, 0}, {0, 100, 800}}};
  for (const Case& c : cases) {
    for (bool level : {false, true}) {
      SCOPED_TRACE(testing::Message() << "heading " << c.heading << (level ? " level" : " steep"));
      CameraHeading = c.heading;
      const gfx::Vector3 eye = level ? c.levelEye : gfx::Vector3{1000, 300, 800};
      // Steep looks down 300 over 100 ahead, level just 100 over 1000.
      const float ahead = level ? 1000.0f : 100.0f;
      CameraEye = eye;
      CameraTarget = {eye.x + c.forward.x * ahead, 0.0f, eye.z + c.forward.z * ahead};
      float ax = 0, az = 0, bx = 0, bz = 0;
      ScreenToGround(0, 0, &ax, &az);
      ScreenToGround(608, 0, &bx, &bz);
      // The two corners lie apart across the view.
      if (c.forward.x == 0) ASSERT_NE(ax, bx);
      else ASSERT_NE(az, bz);
      // The order is smallest x, largest z, largest x, smallest z. Which corner supplies which
      // edge changes with the heading, since right is -x on heading 1 but +x on heading 5.
      float want[4] = {};
      bool held = false;  // whether the 2000 limit is what decides the far edge
      switch (c.heading) {
        case 1:
          held = bz < eye.z - 2000;
          want[0] = bx, want[1] = eye.z, want[2] = ax, want[3] = held ? eye.z - 2000 : bz;
          break;
        case 3:
          held = ax < eye.x - 2000;
          want[0] = held ? eye.x - 2000 : ax, want[1] = bz, want[2] = eye.x, want[3] = az;
          break;
        case 5:
          // For the level eye at z -1000 the limit is z 1000, nearer than the world's border at
          // 1600, so 1000 is expected.
          held = az > eye.z + 2000;
          want[0] = ax, want[1] = held ? eye.z + 2000 : az, want[2] = bx, want[3] = eye.z;
          break;
        case 7:
          held = bx > eye.x + 2000;
          want[0] = eye.x, want[1] = az, want[2] = held ? eye.x + 2000 : bx, want[3] = bz;
          break;
      }
      // Guards the table itself: the steep case must stay within the limit and the level one must
      // exceed it, or one branch would go untried.
      ASSERT_EQ(held, level);
      float out[4] = {-1, -1, -1, -1};
      ComputeViewGroundRect(out);
      for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], want[i]) << i;
    }
  }
  CameraHeading = 2;  // no rectangle for the other headings
  // Distinct values show whether an unsupported heading writes to the output.
  float out[4] = {-1, -2, -3, -4};
  ComputeViewGroundRect(out);
  EXPECT_EQ(out[0], -1.0f);
  EXPECT_EQ(out[3], -4.0f);
  ComputeViewGroundRect(nullptr);
  FieldOfView = savedFov, AspectRatio = savedAspect, FarPlane = savedFar;
  ScreenViewport.width = savedWidth;
}
