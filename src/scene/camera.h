// The keyboard camera and the view and projection values of the 3D scene. The eye
// orbits the target: it stands on one of four sides (the heading), at a horizontal
// distance, raised by the tangent of the pitch.
#pragma once

#include <cstdint>

#include "platform/gfx/types.h"
#include "platform/os/types.h"

extern gfx::Vector3 CameraEye;
extern gfx::Vector3 CameraTarget;
extern gfx::Vector3 CameraUp;
extern float FieldOfView;
// AspectRatio is declared with the viewport, in app/game_app.h.
extern float FarPlane;

// 1 = eye on the +z side of the target, 3 = +x, 5 = -z, 7 = -x.
extern std::int32_t CameraHeading;
extern float CameraPitch;     // degrees, -180..180
extern float CameraDistance;  // horizontal distance target to eye
extern float CameraDistanceGoal;
extern float ZoomStep;
extern float PanSpeedSide;     // per unit of FrameFactor; 0 until the first zoom step
extern float PanSpeedForward;
extern float WorldMaxX;
extern float WorldMaxZ;
extern gfx::Vector3 PanPreviousTarget;

// Pan directions of PanCameraTarget.
enum CameraPan : std::int32_t {
  PanUp = 0,
  PanDown = 1,
  PanForward = 2,
  PanRight = 3,
  PanBackward = 4,
  PanLeft = 5,
};

// The per-pass key poll of the run loop: arrows pan, keypad plus and minus tilt,
// Z and X zoom; nothing while Shift or Ctrl is held.
void HandleCameraKeys();
void PanCameraByKey(std::int8_t key);
// Moves the target, then keeps it inside the world (y >= 0, x <= WorldMaxX,
// 0 <= z <= WorldMaxZ - 1).
void PanCameraTarget(std::int32_t direction, float amount);
void MoveCameraEyeWithTarget();
// One zoom step towards (nonzero) or away from the target; undone when the eye
// would end up less than 10 or more than 2000 above or below the target.
void ZoomCameraStep(std::int32_t in);
// 1 when applied; 0 when the pitch would put the eye less than 1 above the target.
std::int32_t SetCameraPitch(float pitch);
void PlaceCameraEye();
void SetCameraHeading(std::int32_t heading);
void RotateCameraHeading();
void ZoomCameraToGoal();
// The ground point (y = 0) under a screen point; sets the device's view transform.
void ScreenToGround(std::int32_t screenX, std::int32_t screenY, float* outX, float* outZ);
// The ground under the top corners of the view as (min x, max z, max x, min z).
void ComputeViewGroundRect(float* out);
// Inverse of an affine matrix; kInvalidArg (out untouched) for any other.
os::Result InvertAffineMatrix(gfx::Matrix* out, const gfx::Matrix* in);
