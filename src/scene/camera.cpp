#include "scene/camera.h"

gfx::Vector3 CameraEye{100.0f, 100.0f, 0.0f};
gfx::Vector3 CameraTarget{100.0f, 100.0f, 100.0f};
gfx::Vector3 CameraUp{0.0f, 1.0f, 0.0f};
float FieldOfView = 0.75f;
float AspectRatio = 0.75f;
float FarPlane = 5000.0f;

void HandleCameraKeys() {}
