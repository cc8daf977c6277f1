// The keyboard camera and the view and projection values of the 3D scene.
#pragma once

#include <cstdint>

#include "platform/gfx/types.h"

extern gfx::Vector3 CameraEye;
extern gfx::Vector3 CameraTarget;
extern gfx::Vector3 CameraUp;
extern float FieldOfView;
extern float AspectRatio;
extern float FarPlane;

// The per-pass key poll of the run loop.
void HandleCameraKeys();
