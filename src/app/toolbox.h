// Framework odds and ends nothing in the game calls: material and light fillers, media
// texture and vertex-shader loading, a colour key on a texture, cube-map face views, a
// rotation from the cursor, a mouse-driven trackball and a view camera.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"
#include "platform/gfx/types.h"
#include "platform/os/types.h"

// Clears the record, then diffuse and ambient := (r, g, b, a). Returns material.
gfx::Material* FillMaterial(gfx::Material* material, float r, float g, float b, float a);

// Clears the record; white diffuse (alpha 0), position (x, y, z), direction the same
// normalised, range 1000.
void FillLight(gfx::Light* light, gfx::LightType type, float x, float y, float z);

// A managed texture with a full mipmap chain from a media file, found through
// ResolveMediaPath. A8R8G8B8 unless `format` is one of the 16-bit RGB formats
// (R5G6B5, X1R5G5B5, A1R5G5B5, X4R4G4B4, A4R4G4B4); other formats give A8R8G8B8.
os::Result LoadMediaTexture(gfx::Device* device, const char* file, gfx::Texture** texture,
                            gfx::Format format);

// Texels of level 0 equal to the colour key (0xAARRGGBB, narrowed to the texture's format)
// become 0. A4R4G4B4, A1R5G5B5 and A8R8G8B8 only; kFail for anything else or a failed lock.
os::Result ApplyColourKey(gfx::Texture* texture, std::uint32_t colour);

// Assembles a vertex-shader media file and creates the shader with `declaration`.
os::Result AssembleShaderFromMediaFile(gfx::Device* device, const char* file,
                                       const std::uint32_t* declaration,
                                       std::uint32_t* shader);

// View from the origin towards cube-map face 0..5 (+x, -x, +y, -y, +z, -z).
gfx::Matrix* MakeCubeFaceView(gfx::Matrix* out, std::uint32_t face);

// A rotation from the cursor position over the window's client area on a trackball of
// the given radius; identity with the cursor at the centre.
gfx::Quaternion* QuaternionFromCursor(gfx::Quaternion* out, os::Window* window, float radius);
// The same for a client point (x, y) in an area of width x height pixels.
gfx::Quaternion* QuaternionFromClientPoint(gfx::Quaternion* out, std::int32_t x, std::int32_t y,
                                           std::int32_t width, std::int32_t height,
                                           float radius);

class Trackball {
 public:
  Trackball();

  void SetArea(std::int32_t w, std::int32_t h, float r);
  void SetPanScale(float scale);
  gfx::Vector3* PointOnSphere(gfx::Vector3* out, std::int32_t x, std::int32_t y);
  // 1 for the mouse messages it handles, else 0.
  std::int32_t OnMouseMessage(os::Window* window, std::uint32_t message, os::WParam wParam,
                              os::LParam lParam);

  std::int32_t width;
  std::int32_t height;
  float radius;
  float panScale;
  gfx::Quaternion startRotation;
  gfx::Quaternion dragRotation;
  gfx::Matrix rotation;
  gfx::Matrix rotationStep;
  gfx::Matrix translation;
  gfx::Matrix translationStep;
  std::int32_t dragging;
};

class ViewCamera {
 public:
  ViewCamera();

  void LookFrom(const gfx::Vector3& eyePoint, const gfx::Vector3& lookAtPoint,
                const gfx::Vector3& upVector);
  void SetLens(float fov, float aspectRatio, float nearZ, float farZ);

  gfx::Vector3 eye;
  gfx::Vector3 lookAt;
  gfx::Vector3 up;
  gfx::Vector3 viewDirection;
  gfx::Vector3 sideDirection;
  gfx::Matrix view;
  gfx::Matrix billboard;
  float fieldOfView;
  float aspect;
  float nearDistance;
  float farDistance;
  gfx::Matrix projection;
};
