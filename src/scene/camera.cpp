/*
 * Places the camera from a target, a heading, a horizontal distance and a pitch, all shared
 * globals. Panning shifts target and eye together, zooming slides the eye along its line to the
 * target, and a new heading or pitch recomputes the eye from the other values. An accepted zoom
 * step also refreshes the pan speeds and the next zoom step, so movement scales with distance. The
 * ground functions build a view from the same globals and follow screen rays down to y = 0.
 */
#include "scene/camera.h"

#include <cmath>

#include "app/app_framework.h"
#include "app/game_app.h"
#include "app/screens.h"
#include "app/util.h"
#include "platform/gfxx/gfxx.h"
#include "platform/os/os.h"

gfx::Vector3 CameraEye{100.0f, 100.0f, 0.0f};
gfx::Vector3 CameraTarget{100.0f, 100.0f, 100.0f};
gfx::Vector3 CameraUp{0.0f, 1.0f, 0.0f};
float FieldOfView = 0.75f;
float FarPlane = 5000.0f;

std::int32_t CameraHeading = 5;
// The tangent repeats every 180 degrees, so -180 acts like 0: SetCameraPitch refuses it and the
// eye stays level. One key step to -179.5 acts like 0.5 degrees and raises the eye by about 3.7 at
// distance 420.
float CameraPitch = -180.0f;
float CameraDistance = 420.0f;
float CameraDistanceGoal = 420.0f;
float ZoomStep = 10.0f;
float PanSpeedSide = 0.0f;
float PanSpeedForward = 0.0f;
float WorldMaxX = 3200.0f;
float WorldMaxZ = 1600.0f;
gfx::Vector3 PanPreviousTarget{};

namespace {

constexpr float DegreesToRadians = 0.017453292f;
// Far enough past the far plane that a ray which never reaches the ground stops.
constexpr int GroundWalkLimit = 100000;

gfx::Vector3 Sub(const gfx::Vector3& a, const gfx::Vector3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The forward speed is scaled by the world's shorter side over its longer one. At eye distance 500
// in a 3200 x 1600 world, side speed is 5 and forward speed 2.5.
void UpdatePanSpeeds() {
  gfx::Vector3 d = Sub(CameraEye, CameraTarget);
  const float distance = ComputeVectorLength(&d);
  PanSpeedSide = 0.01f * distance;
  if (WorldMaxX > WorldMaxZ) {
    PanSpeedForward = 0.01f * distance * WorldMaxZ / WorldMaxX;
  } else if (WorldMaxZ > WorldMaxX) {
    PanSpeedForward = 0.01f * distance * WorldMaxX / WorldMaxZ;
  } else {
    PanSpeedForward = 0.01f * distance;
  }
}

void UpdateZoomStep() {
  gfx::Vector3 d = Sub(CameraEye, CameraTarget);
  ZoomStep = 0.02f * ComputeVectorLength(&d);
}

// The eye on the heading's side of the target at CameraDistance, level with it.
bool EyeOnSide(std::int32_t heading, gfx::Vector3* eye) {
  *eye = CameraTarget;
  // For an unknown heading the result is false and *eye is the target itself, which is no usable
  // eye position.
  switch (heading) {
    case 1: eye->z += CameraDistance; return true;
    case 3: eye->x += CameraDistance; return true;
    case 5: eye->z -= CameraDistance; return true;
    case 7: eye->x -= CameraDistance; return true;
    default: return false;
  }
}

}  // namespace

void HandleCameraKeys() {
  if (ScreenReady == 0) return;
  if (IsKeyHeld(os::VK_SHIFT) || IsKeyHeld(os::VK_CONTROL)) return;
  const std::uint8_t arrows[] = {os::VK_UP, os::VK_DOWN, os::VK_LEFT, os::VK_RIGHT};
  for (std::uint8_t key : arrows) {
    // Every held arrow is handled, so two of them pan diagonally.
    if (IsKeyHeld(key)) PanCameraByKey(static_cast<std::int8_t>(key));
  }
  if (IsKeyHeld(os::VK_ADD)) {
    // Half a degree per call, not scaled by FrameFactor. If SetCameraPitch refuses the new value,
    // CameraPitch stays and the tilt simply stops there.
    float p = CameraPitch + 0.5f;
    if (p > 180.0f) p = 180.0f;
    SetCameraPitch(p);
  }
  if (IsKeyHeld(os::VK_SUBTRACT)) {
    float p = CameraPitch - 0.5f;
    if (p < -180.0f) p = -180.0f;
    SetCameraPitch(p);
  }
  if (IsKeyHeld('Z')) ZoomCameraStep(1);
  if (IsKeyHeld('X')) ZoomCameraStep(0);
}

void PanCameraByKey(std::int8_t key) {
  // Must be saved before the target moves, since the eye follows by the difference. If the world
  // edge stops the target after 4 of 10 units, the eye moves 4 as well.
  PanPreviousTarget = CameraTarget;
  switch (static_cast<std::uint8_t>(key)) {
    case os::VK_END: PanCameraTarget(PanDown, PanSpeedForward * FrameFactor); break;
    case os::VK_HOME: PanCameraTarget(PanUp, PanSpeedForward * FrameFactor); break;
    case os::VK_LEFT: PanCameraTarget(PanLeft, PanSpeedSide * FrameFactor); break;
    case os::VK_UP: PanCameraTarget(PanForward, PanSpeedForward * FrameFactor); break;
    case os::VK_RIGHT: PanCameraTarget(PanRight, PanSpeedSide * FrameFactor); break;
    case os::VK_DOWN: PanCameraTarget(PanBackward, PanSpeedForward * FrameFactor); break;
    default: break;
  }
  MoveCameraEyeWithTarget();
}

void PanCameraTarget(std::int32_t direction, float amount) {
  gfx::Vector3& t = CameraTarget;
  if (direction == PanUp) {
    t.y += amount;
  } else if (direction == PanDown) {
    t.y -= amount;
  } else if (direction >= PanForward && direction <= PanLeft) {
    // Forward and right as seen from each side; backward and left are their opposites.
    float forwardX = 0, forwardZ = 0, rightX = 0, rightZ = 0;
    // Forward points from the eye's side to the target. With heading 3 the eye is at +x, so
    // forward is -x and right is +z. An unknown heading gives no horizontal movement.
    switch (CameraHeading) {
      case 1: forwardZ = -1; rightX = -1; break;
      case 3: forwardX = -1; rightZ = 1; break;
      case 5: forwardZ = 1; rightX = 1; break;
      case 7: forwardX = 1; rightZ = -1; break;
      default: break;
    }
    float sign = direction == PanBackward || direction == PanLeft ? -1.0f : 1.0f;
    if (direction == PanForward || direction == PanBackward) {
      t.x += sign * forwardX * amount;
      t.z += sign * forwardZ * amount;
    } else {
      t.x += sign * rightX * amount;
      t.z += sign * rightZ * amount;
    }
  }
  if (t.y < 0.0f) t.y = 0.0f;
  if (t.x > WorldMaxX) t.x = WorldMaxX;
  if (t.z < 0.0f) t.z = 0.0f;
  if (t.z > WorldMaxZ - 1.0f) t.z = WorldMaxZ - 1.0f;
}

void MoveCameraEyeWithTarget() {
  CameraEye.x += CameraTarget.x - PanPreviousTarget.x;
  CameraEye.y += CameraTarget.y - PanPreviousTarget.y;
  CameraEye.z += CameraTarget.z - PanPreviousTarget.z;
}

// Keeps the viewing angle, as height and horizontal distance shrink or grow together. An eye level
// with the target stays at height 0, so every step is refused until a pitch has raised it. A
// refused step leaves CameraDistance unchanged, which ZoomCameraToGoal relies on.
void ZoomCameraStep(std::int32_t in) {
  const gfx::Vector3 savedEye = CameraEye;
  const gfx::Vector3 savedTarget = CameraTarget;
  gfx::Vector3 n = Sub(CameraEye, CameraTarget);
  NormalizeVector(&n, &n);
  const float s = in != 0 ? -ZoomStep : ZoomStep;
  CameraEye.x += n.x * s;
  CameraEye.y += n.y * s;
  CameraEye.z += n.z * s;
  const float h = std::fabs(CameraEye.y - CameraTarget.y);
  if (h < 10.0f || h > 2000.0f) {
    CameraEye = savedEye;
    CameraTarget = savedTarget;
    return;
  }
  gfx::Vector3 flat = Sub(CameraEye, CameraTarget);
  // CameraDistance is the horizontal leg only; SetCameraPitch multiplies it by the tangent to get
  // the height.
  flat.y = 0.0f;
  CameraDistance = ComputeVectorLength(&flat);
  UpdatePanSpeeds();
  UpdateZoomStep();
}

// Changes only the eye's height, so x and z must already be in place. At distance 420, a pitch of
// 45 puts the eye 420 above the target. A refused pitch leaves the last accepted one in
// CameraPitch.
std::int32_t SetCameraPitch(float pitch) {
  const float h = std::tan(pitch * DegreesToRadians) * CameraDistance;
  if (h < 1.0f) return 0;
  CameraEye.y = CameraTarget.y + h;
  CameraPitch = pitch;
  return 1;
}

void PlaceCameraEye() {
  gfx::Vector3 eye;
  if (EyeOnSide(CameraHeading, &eye)) CameraEye = eye;
  SetCameraPitch(CameraPitch);
}

// EyeOnSide gives a level eye, so the pitch has to be applied again afterwards. A heading other
// than 1, 3, 5 or 7 puts the eye on the +z side.
void SetCameraHeading(std::int32_t heading) {
  CameraHeading = heading;
  gfx::Vector3 eye;
  if (!EyeOnSide(heading, &eye)) EyeOnSide(1, &eye);
  CameraEye = eye;
  SetCameraPitch(CameraPitch);
}

void RotateCameraHeading() {
  std::int32_t heading = CameraHeading + 2;
  if (heading > 7) heading = 1;
  SetCameraHeading(heading);
}

// Stops at the first step that reaches or passes the goal, so the distance can end up to one step
// beyond it.
void ZoomCameraToGoal() {
  if (CameraDistance < CameraDistanceGoal) {
    while (CameraDistance < CameraDistanceGoal) {
      const float before = CameraDistance;
      ZoomCameraStep(0);
      // A step refused at the height limits changes nothing; without this exit the loop would
      // never end.
      if (CameraDistance == before) break;
    }
  } else {
    while (CameraDistance > CameraDistanceGoal) {
      const float before = CameraDistance;
      ZoomCameraStep(1);
      if (CameraDistance == before) break;
    }
  }
}

// Turns the pixel into a view-space ray at depth 1, rotates it into the world and walks from the
// eye until y is no longer positive. The result is the first sample at or below the ground, not
// the exact crossing. An eye already at or below y = 0 returns its own x and z.
void ScreenToGround(std::int32_t screenX, std::int32_t screenY, float* outX, float* outZ) {
  gfx::Matrix projection;
  gfxx::MatrixPerspectiveFovLH(&projection, FieldOfView, AspectRatio, 1.0f, FarPlane);
  const float width = static_cast<float>(ScreenViewport.width);
  const gfx::Vector3 ray{(2.0f * static_cast<float>(screenX) / width - 1.0f) / projection._11,
                         -(2.0f * static_cast<float>(screenY) / 600.0f - 1.0f) / projection._22,
                         1.0f};

  gfx::Matrix view;
  gfxx::MatrixLookAtLH(&view, &CameraEye, &CameraTarget, &CameraUp);
  if (Application.device != nullptr) Application.device->SetTransform(gfx::TransformType::View, &view);
  gfx::Matrix m;
  InvertAffineMatrix(&m, &view);

  // Only the rotation part is applied, as this is a direction; each step advances 10 units of view
  // depth.
  const gfx::Vector3 dir{(ray.x * m._11 + ray.y * m._21 + ray.z * m._31) * 10.0f,
                         (ray.x * m._12 + ray.y * m._22 + ray.z * m._32) * 10.0f,
                         (ray.x * m._13 + ray.y * m._23 + ray.z * m._33) * 10.0f};
  gfx::Vector3 p{m._41, m._42, m._43};

  for (int step = 0; p.y > 0.0f && step < GroundWalkLimit; ++step) {
    p.x += dir.x;
    p.y += dir.y;
    p.z += dir.z;
    bool clamped = false;
    // Tests the world edges by heading and ends the walk at the first one crossed, even if the ray
    // is still above the ground.
    if (CameraHeading == 1) {
      if (p.x < 0.0f) { p.x = 0.0f; clamped = true; }
      if (p.z < 0.0f) { p.z = 0.0f; clamped = true; }
    } else if (CameraHeading == 3) {
      if (p.x < 0.0f) { p.x = 0.0f; clamped = true; }
    } else {
      if (p.x > WorldMaxX) { p.x = WorldMaxX; clamped = true; }
      if (p.z > WorldMaxZ) { p.z = WorldMaxZ; clamped = true; }
    }
    if (clamped) break;
  }
  if (outX != nullptr) *outX = p.x;
  if (outZ != nullptr) *outZ = p.z;
}

void ComputeViewGroundRect(float* out) {
  float ax = 0, az = 0, bx = 0, bz = 0;
  ScreenToGround(0, 0, &ax, &az);
  ScreenToGround(608, 0, &bx, &bz);
  // Tested after the two calls, so the view transform is set even for a null out.
  if (out == nullptr) return;
  const gfx::Vector3& eye = CameraEye;
  // The eye bounds the near side and the corners the other three; the far side is capped 2000 from
  // the eye. With heading 7, eye x 500 and bx 3200, the maximum x becomes 2500. An unknown heading
  // leaves out untouched.
  switch (CameraHeading) {
    case 1:
      out[0] = bx;
      out[1] = eye.z;
      out[2] = ax;
      out[3] = bz < eye.z - 2000.0f ? eye.z - 2000.0f : bz;
      break;
    case 3:
      out[0] = ax < eye.x - 2000.0f ? eye.x - 2000.0f : ax;
      out[1] = bz;
      out[2] = eye.x;
      out[3] = az;
      break;
    case 5:
      out[0] = ax;
      out[1] = az > eye.z + 2000.0f ? eye.z + 2000.0f : az;
      out[2] = bx;
      out[3] = eye.z;
      break;
    case 7:
      out[0] = eye.x;
      out[1] = az;
      out[2] = bx > eye.x + 2000.0f ? eye.x + 2000.0f : bx;
      out[3] = bz;
      break;
    default: break;
  }
}

os::Result InvertAffineMatrix(gfx::Matrix* out, const gfx::Matrix* in) {
  if (std::fabs(in->_44 - 1.0f) > 0.001f || std::fabs(in->_14) > 0.001f ||
      std::fabs(in->_24) > 0.001f || std::fabs(in->_34) > 0.001f) {
    return os::kInvalidArg;
  }
  const float a = in->_11, b = in->_12, c = in->_13;
  const float d = in->_21, e = in->_22, f = in->_23;
  const float g = in->_31, h = in->_32, i = in->_33;
  // The 3x3 part must have a nonzero determinant, which is not tested here; a view matrix's
  // rotation has 1.
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  const float k = 1.0f / det;
  gfx::Matrix r{};
  r._11 = (e * i - f * h) * k;
  r._12 = -(b * i - c * h) * k;
  r._13 = (b * f - c * e) * k;
  r._21 = -(d * i - f * g) * k;
  r._22 = (a * i - c * g) * k;
  r._23 = -(a * f - c * d) * k;
  r._31 = (d * h - e * g) * k;
  r._32 = -(a * h - b * g) * k;
  r._33 = (a * e - b * d) * k;
  const float tx = in->_41, ty = in->_42, tz = in->_43;
  // Undoes the translation in the inverted axes: with no rotation, a shift of (5, 0, 0) becomes
  // (-5, 0, 0).
  r._41 = -(tx * r._11 + ty * r._21 + tz * r._31);
  r._42 = -(tx * r._12 + ty * r._22 + tz * r._32);
  r._43 = -(tx * r._13 + ty * r._23 + tz * r._33);
  r._44 = 1.0f;
  *out = r;
  return os::kOk;
}
