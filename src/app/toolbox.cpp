/*
 * Fills gfx records, loads textures and vertex shaders through ResolveMediaPath, and builds view
 * matrices and rotations from the mouse. A Trackball needs SetArea before it maps points and
 * SetPanScale before pans have an effect, since those values start at zero; after that
 * OnMouseMessage turns mouse messages into small steps and multiplies them into rotation and
 * translation. Trackballs share the last mouse positions at file scope, whereas ViewCamera keeps
 * its state in its own fields and recomputes its matrices in LookFrom and SetLens.
 */
#include "app/toolbox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/util.h"
#include "platform/gfxx/gfxx.h"
#include "platform/os/os.h"

using gfx::Matrix;
using gfx::Quaternion;
using gfx::Vector3;

gfx::Material* FillMaterial(gfx::Material* material, float r, float g, float b, float a) {
  *material = gfx::Material{};
  material->diffuse = {r, g, b, a};
  material->ambient = {r, g, b, a};
  return material;
}

void FillLight(gfx::Light* light, gfx::LightType type, float x, float y, float z) {
  *light = gfx::Light{};
  light->type = type;
  light->diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
  light->position = {x, y, z};
  // The direction runs from the origin through the position: (0, 3, 4) gives (0, 0.6, 0.8).
  const Vector3 direction{x, y, z};
  gfxx::Vec3Normalize(&light->direction, &direction);
  light->range = 1000.0f;
}

namespace {

// One 0xAARRGGBB texel in a 16-bit format; 0 for formats this does not narrow to.
bool NarrowTexel(gfx::Format format, std::uint32_t argb, std::uint16_t* out) {
  const std::uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF,
                      b = argb & 0xFF;
  switch (format) {
    // Low bits are dropped without rounding: 0xFFFF8040 shifts down to r 31, g 32 and b 8, which
    // pack to 0xFC08.
    case gfx::Format::R5G6B5:
      *out = static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
      return true;
    // Alpha has a single bit here, set from 0x80 upward; the X format gets the same bit in its
    // unused place.
    case gfx::Format::X1R5G5B5:
    case gfx::Format::A1R5G5B5:
      *out = static_cast<std::uint16_t>(((a >= 0x80 ? 1u : 0u) << 15) | ((r >> 3) << 10) |
                                        ((g >> 3) << 5) | (b >> 3));
      return true;
    case gfx::Format::X4R4G4B4:
    case gfx::Format::A4R4G4B4:
      *out = static_cast<std::uint16_t>(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) |
                                        (b >> 4));
      return true;
    // out stays untouched, and LoadMediaTexture uses the false result to tell which formats need
    // no conversion.
    default:
      return false;
  }
}

// Copies every level of a 32-bit texture into a new one of a 16-bit format.
os::Result ConvertTexture(gfx::Device* device, gfx::Texture* source, gfx::Format format,
                          gfx::Texture** out) {
  gfx::SurfaceDesc top;
  if (os::Failed(source->GetLevelDesc(0, &top))) return os::kFail;
  const std::uint32_t levels = source->GetLevelCount();
  gfx::Texture* target = nullptr;
  const os::Result created = device->CreateTexture(top.width, top.height, levels, 0, format,
                                                   gfx::Pool::Managed, &target);
  if (os::Failed(created)) return created;
  for (std::uint32_t level = 0; level < levels; ++level) {
    gfx::SurfaceDesc desc;
    gfx::LockedRect from, to;
    if (os::Failed(source->GetLevelDesc(level, &desc))) break;
    if (os::Failed(source->LockRect(level, &from, nullptr, 0))) break;
    if (os::Failed(target->LockRect(level, &to, nullptr, 0))) {
      source->UnlockRect(level);
      break;
    }
    // Rows are found through each surface's own pitch, because the distance between rows can
    // exceed width times texel size.
    for (std::uint32_t y = 0; y < desc.height; ++y) {
      const auto* in = static_cast<const unsigned char*>(from.bits) +
                       static_cast<std::ptrdiff_t>(y) * from.pitch;
      auto* outRow =
          static_cast<unsigned char*>(to.bits) + static_cast<std::ptrdiff_t>(y) * to.pitch;
      for (std::uint32_t x = 0; x < desc.width; ++x) {
        std::uint32_t argb;
        std::memcpy(&argb, in + x * 4, 4);
        std::uint16_t texel = 0;
        NarrowTexel(format, argb, &texel);
        std::memcpy(outRow + x * 2, &texel, 2);
      }
    }
    target->UnlockRect(level);
    source->UnlockRect(level);
  }
  *out = target;
  return os::kOk;
}

}  // namespace

os::Result LoadMediaTexture(gfx::Device* device, const char* file, gfx::Texture** texture,
                            gfx::Format format) {
  if (device == nullptr || texture == nullptr) return os::kInvalidArg;
  char path[MaxPath];
  ResolveMediaPath(path, file);
  gfx::Texture* loaded = nullptr;
  const os::Result result = gfxx::CreateTextureFromFile(device, path, &loaded);
  if (os::Failed(result)) return result;
  std::uint16_t probe;
  if (!NarrowTexel(format, 0, &probe)) {
    *texture = loaded;
    return result;
  }
  const os::Result converted = ConvertTexture(device, loaded, format, texture);
  // The 32-bit texture was only an intermediate, so it is released whether or not the conversion
  // worked.
  loaded->Release();
  return converted;
}

os::Result ApplyColourKey(gfx::Texture* texture, std::uint32_t colour) {
  gfx::SurfaceDesc desc;
  if (texture == nullptr || os::Failed(texture->GetLevelDesc(0, &desc))) return os::kFail;
  const std::uint32_t red = (colour >> 16) & 0xFF;
  const std::uint32_t green = (colour >> 8) & 0xFF;
  const std::uint32_t blue = colour & 0xFF;
  std::uint32_t key = 0;
  bool wide = false;
  switch (desc.format) {
    case gfx::Format::A4R4G4B4:
      // The key is made opaque and the alpha in colour is ignored: 0x00FF00FF becomes 0xFF0F here
      // and 0xFC1F in A1R5G5B5. Colours that narrow to the same value are keyed out together.
      key = 0xF000 + (red / 16) * 256 + (green / 16) * 16 + blue / 16;
      break;
    case gfx::Format::A1R5G5B5:
      key = 0x8000 + (red / 8) * 1024 + (green / 8) * 32 + blue / 8;
      break;
    case gfx::Format::A8R8G8B8:
      // The comparison covers all 32 bits, so here the alpha byte of colour has to match the
      // texels too.
      key = colour;
      wide = true;
      break;
    default:
      return os::kFail;
  }
  gfx::LockedRect locked;
  if (os::Failed(texture->LockRect(0, &locked, nullptr, 0)) || locked.bits == nullptr) {
    return os::kFail;
  }
  auto* base = static_cast<unsigned char*>(locked.bits);
  for (std::uint32_t y = 0; y < desc.height; ++y) {
    unsigned char* row = base + static_cast<std::ptrdiff_t>(y) * locked.pitch;
    for (std::uint32_t x = 0; x < desc.width; ++x) {
      if (wide) {
        std::uint32_t texel;
        std::memcpy(&texel, row + x * 4, 4);
        if (texel == key) std::memset(row + x * 4, 0, 4);
      } else {
        std::uint16_t texel;
        std::memcpy(&texel, row + x * 2, 2);
        if (texel == key) std::memset(row + x * 2, 0, 2);
      }
    }
  }
  texture->UnlockRect(0);
  return os::kOk;
}

os::Result AssembleShaderFromMediaFile(gfx::Device* device, const char* file,
                                       const std::uint32_t* declaration,
                                       std::uint32_t* shader) {
  char path[MaxPath];
  ResolveMediaPath(path, file);
  gfxx::Buffer* tokens = nullptr;
  const os::Result assembled =
      gfxx::AssembleVertexShaderFromFile(path, 0, nullptr, &tokens, nullptr);
  if (os::Failed(assembled)) return assembled;
  const os::Result created = device->CreateVertexShader(
      declaration, static_cast<const std::uint32_t*>(tokens->GetBufferPointer()), shader, 0);
  // The shader is created from this buffer, so it is released only after that call, also when the
  // call fails.
  tokens->Release();
  return created;
}

gfx::Matrix* MakeCubeFaceView(gfx::Matrix* out, std::uint32_t face) {
  static const Vector3 kLookAt[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                     {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
  // The up vector must not be parallel to the look direction, or no view can be built; the two y
  // faces therefore use the z axis.
  static const Vector3 kUp[6] = {{0, 1, 0},  {0, 1, 0}, {0, 0, -1},
                                 {0, 0, 1},  {0, 1, 0}, {0, 1, 0}};
  // Faces past 5 are the caller's mistake; they get the +z view rather than garbage.
  if (face > 5) face = 4;
  const Vector3 eye{0, 0, 0};
  return gfxx::MatrixLookAtLH(out, &eye, &kLookAt[face], &kUp[face]);
}

gfx::Quaternion* QuaternionFromClientPoint(gfx::Quaternion* out, std::int32_t x, std::int32_t y,
                                           std::int32_t width, std::int32_t height,
                                           float radius) {
  if (width <= 0 || height <= 0) return gfxx::QuaternionIdentity(out);
  // Maps the point to -1..1 with y growing downward: in 800 x 600, the point (600, 300) gives sx =
  // 0.5 and sy = 0.
  const float sx = static_cast<float>(x * 2.0 / width - 1.0);
  const float sy = static_cast<float>(y * 2.0 / height - 1.0);
  // At the exact centre p and q would coincide and their cross product would give no axis.
  if (sx == 0.0f && sy == 0.0f) return gfxx::QuaternionIdentity(out);
  const float d = std::sqrt(sx * sx + sy * sy);
  float z;
  // Near the centre the point lies on a sphere, further out on a hyperbola that falls towards
  // zero. Both give z = radius / sqrt(2) at the switch, so the rotation does not jump there, and
  // the square root never gets a negative argument.
  if (d < radius * 0.7071067811865476f) {
    z = std::sqrt(radius * radius - d * d);
  } else {
    z = radius * radius / (2.0f * d);
  }
  const Vector3 p{sx, sy, z};
  const Vector3 q{0, 0, radius};
  Vector3 axis;
  gfxx::Vec3Cross(&axis, &p, &q);
  Vector3 diff;
  gfxx::Vec3Subtract(&diff, &q, &p);
  // The chord between two points on the sphere is 2 * radius * sin(angle / 2), hence the asin and
  // the doubling. Points on the hyperbola can lie farther away, so the clamp keeps asin in range.
  const float t = std::clamp(gfxx::Vec3Length(&diff) / (2.0f * radius), -1.0f, 1.0f);
  return gfxx::QuaternionRotationAxis(out, &axis, 2.0f * std::asin(t));
}

gfx::Quaternion* QuaternionFromCursor(gfx::Quaternion* out, os::Window* window, float radius) {
  const os::Point cursor = os::ScreenToClient(window, os::GetCursorPos());
  const os::Rect client = os::GetClientRect(window);
  return QuaternionFromClientPoint(out, cursor.x, cursor.y, client.right - client.left,
                                   client.bottom - client.top, radius);
}

// ---- Trackball -----------------------------------------------------------------------------

namespace {
// Shared by every trackball, as one mouse drives them all.
Vector3 g_anchor;
// Position at the last right or middle press or pan step; a pan covers only the distance since
// then.
std::int32_t g_lastX = 0;
std::int32_t g_lastY = 0;
}  // namespace

Trackball::Trackball() : width(0), height(0), radius(0), panScale(0), dragging(0) {
  gfxx::QuaternionIdentity(&startRotation);
  gfxx::QuaternionIdentity(&dragRotation);
  gfxx::MatrixIdentity(&rotation);
  gfxx::MatrixIdentity(&rotationStep);
  gfxx::MatrixIdentity(&translation);
  gfxx::MatrixIdentity(&translationStep);
}

void Trackball::SetArea(std::int32_t w, std::int32_t h, float r) {
  width = w;
  height = h;
  radius = r;
}

void Trackball::SetPanScale(float scale) { panScale = scale; }

// Maps a client point to a unit sphere around the area's centre, with y up. At width 800 and
// radius 1, x = 600 in the middle row gives sx = 200 / 400 = 0.5 and z of about 0.866.
gfx::Vector3* Trackball::PointOnSphere(gfx::Vector3* out, std::int32_t x, std::int32_t y) {
  const float sx = static_cast<float>(x - width / 2) / (static_cast<float>(width) * radius / 2.0f);
  const float sy =
      static_cast<float>(height / 2 - y) / (static_cast<float>(height) * radius / 2.0f);
  const float m = sx * sx + sy * sy;
  // Outside the ball the point is pulled back to the rim, where z is 0, so the result keeps length
  // 1.
  if (m > 1.0f) {
    const float s = 1.0f / std::sqrt(m);
    *out = {sx * s, sy * s, 0.0f};
  } else {
    *out = {sx, sy, std::sqrt(1.0f - m)};
  }
  return out;
}

// Presses only record where a drag starts; the work is done on WM_MOUSEMOVE by the buttons held in
// wParam, the left one taking precedence.
std::int32_t Trackball::OnMouseMessage(os::Window* /*window*/, std::uint32_t message,
                                       os::WParam wParam, os::LParam lParam) {
  const auto bits = static_cast<std::uint32_t>(lParam);
  const std::int32_t x = static_cast<std::int32_t>(bits & 0xFFFF);
  const std::int32_t y = static_cast<std::int32_t>((bits >> 16) & 0xFFFF);
  switch (message) {
    case os::WM_LBUTTONDOWN:
      dragging = 1;
      PointOnSphere(&g_anchor, x, y);
      return 1;
    case os::WM_LBUTTONUP:
      dragging = 0;
      startRotation = dragRotation;
      return 1;
    case os::WM_RBUTTONDOWN:
    case os::WM_MBUTTONDOWN:
      g_lastX = x;
      g_lastY = y;
      return 1;
    case os::WM_MOUSEMOVE:
      break;
    default:
      return 0;
  }

  if ((wParam & os::MK_LBUTTON) != 0) {
    if (dragging != 0) {
      Vector3 current;
      PointOnSphere(&current, x, y);
      Vector3 axis;
      gfxx::Vec3Cross(&axis, &g_anchor, &current);
      // For unit vectors these parts are sin(angle) along the axis and cos(angle), so the
      // quaternion turns by twice the angle between the points: 10 degrees on the ball give a 20
      // degree turn.
      const Quaternion step{axis.x, axis.y, axis.z, gfxx::Vec3Dot(&g_anchor, &current)};
      gfxx::QuaternionMultiply(&dragRotation, &startRotation, &step);
    }
    // Runs even when no press was seen: dragRotation is then still the identity, so that move only
    // sets the anchor and starts the drag.
    Quaternion conjugate;
    // Conjugating inverts the rotation and transposing its matrix inverts it again, so
    // rotationStep is the turn of dragRotation itself.
    gfxx::QuaternionConjugate(&conjugate, &dragRotation);
    Matrix turn;
    gfxx::MatrixRotationQuaternion(&turn, &conjugate);
    gfxx::MatrixTranspose(&rotationStep, &turn);
    gfxx::MatrixMultiply(&rotation, &rotation, &rotationStep);
    // The step is now part of rotation; resetting the quaternions and moving the anchor keeps the
    // next move from applying it twice.
    gfxx::QuaternionIdentity(&startRotation);
    gfxx::QuaternionIdentity(&dragRotation);
    PointOnSphere(&g_anchor, x, y);
    dragging = 1;
  } else if ((wParam & (os::MK_RBUTTON | os::MK_MBUTTON)) != 0) {
    // Distances are last minus current: 80 pixels to the right at width 800 and panScale 10 give
    // dx = -1, which the factor -2 turns into +2 along x.
    const float dx = static_cast<float>(g_lastX - x) * panScale / static_cast<float>(width);
    const float dy = static_cast<float>(g_lastY - y) * panScale / static_cast<float>(height);
    if ((wParam & os::MK_RBUTTON) != 0) {
      gfxx::MatrixTranslation(&translationStep, -2.0f * dx, 2.0f * dy, 0.0f);
    } else {
      gfxx::MatrixTranslation(&translationStep, 0.0f, 0.0f, 5.0f * dy);
    }
    gfxx::MatrixMultiply(&translation, &translation, &translationStep);
    g_lastX = x;
    g_lastY = y;
  }
  return 1;
}

// ---- ViewCamera ----------------------------------------------------------------------------

ViewCamera::ViewCamera() {
  LookFrom({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
  SetLens(3.14159265358979323846f / 4.0f, 1.0f, 1.0f, 1000.0f);
}

void ViewCamera::LookFrom(const gfx::Vector3& eyePoint, const gfx::Vector3& lookAtPoint,
                          const gfx::Vector3& upVector) {
  eye = eyePoint;
  lookAt = lookAtPoint;
  up = upVector;
  Vector3 toward;
  gfxx::Vec3Subtract(&toward, &lookAt, &eye);
  gfxx::Vec3Normalize(&viewDirection, &toward);
  // Not normalised; for a view along +z with +y up it points to -x.
  gfxx::Vec3Cross(&sideDirection, &viewDirection, &up);
  gfxx::MatrixLookAtLH(&view, &eye, &lookAt, &up);
  // The inverse view holds the camera's axes in world space; with its translation cleared it can
  // turn a quad towards the camera without moving it. A view that cannot be inverted falls back to
  // the identity.
  if (gfxx::MatrixInverse(&billboard, nullptr, &view) == nullptr) gfxx::MatrixIdentity(&billboard);
  billboard._41 = 0.0f;
  billboard._42 = 0.0f;
  billboard._43 = 0.0f;
}

void ViewCamera::SetLens(float fov, float aspectRatio, float nearZ, float farZ) {
  fieldOfView = fov;
  aspect = aspectRatio;
  nearDistance = nearZ;
  farDistance = farZ;
  gfxx::MatrixPerspectiveFovLH(&projection, fieldOfView, aspect, nearDistance, farDistance);
}
