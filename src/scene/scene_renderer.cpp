// The 3D pass of a frame: visibility, the draw queue and the world-placed text.
#include "scene/scene_renderer.h"

#include <cmath>

#include "app/game_app.h"
#include "app/screens.h"
#include "app/util.h"
#include "media/mesh_object.h"
#include "overlay/sprite.h"
#include "platform/gfxx/math.h"
#include "scene/blend_lights.h"
#include "scene/camera.h"
#include "scene/planar_shadows.h"
#include "scene/scene_object.h"
#include "scene/shader_effects.h"
#include "scene/shadow_volume.h"

// Finds the scene objects the camera can see and draws them, followed by shadows and fog; text
// placed in the world has its own pass. DrawScene takes one of two paths: a camera move rebuilds
// VisibleList from nothing, while a still camera reuses it and tests again just hidden objects
// that moved. Both paths fill DrawList with object indices, which DrawQueuedObjects walks,
// tracking blend mode and texture in the LastScene caches before DrawSceneObject chooses a draw by
// render type. The shadow globals are filled before the object is drawn, because the shader pass
// reads the light position from them.
gfx::Plane FrustumPlanes[6];
gfx::Matrix FrustumMatrix;
gfx::Vector3 PreviousCameraEye;
gfx::Vector3 PreviousCameraTarget;
std::uint8_t CameraMoved = 0;
SceneIndexList VisibleList;
SceneIndexList DrawList;
float DrawDistance = 300.0f;
std::int32_t ObjectScanLimit = 1200;
std::int32_t LastSceneBlendMode = 0;
std::int32_t LastSceneTextureIndex = 0;
std::uint8_t VolumeShadowsDrawn = 0;
gfx::Vector3 ShadowLightPosition;
gfx::Matrix ShadowWorldMatrix;

namespace {

constexpr float HalfPi = 1.5707964f;

// Exact comparison without a tolerance: the smallest change of eye or target counts as a move and
// rebuilds the visible list.
bool SameVector(const gfx::Vector3& a, const gfx::Vector3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool IsListed(const SceneIndexList& list, std::int32_t index) {
  for (std::int32_t k = 0; k < list.count; ++k)
    if (list.entries[k] == index) return true;
  return false;
}

// A full list drops the index silently, so the object goes missing from it rather than being
// written past the array.
void Append(SceneIndexList& list, std::int32_t index) {
  if (list.count < SceneListCapacity) list.entries[list.count++] = index;
}

// Clamped to 0 through SceneObjectCount: a negative limit scans nothing and a large one cannot run
// past the records.
std::int32_t ScanLimit() {
  if (ObjectScanLimit < 0) return 0;
  return ObjectScanLimit < SceneObjectCount ? ObjectScanLimit : SceneObjectCount;
}

}  // namespace

// A row vector times the matrix gives clip x, y, z and w, each the dot product with one column. A
// point is inside when -w <= x <= w, so w + x >= 0 makes the left plane column 4 plus column 1,
// and the other sides follow likewise. The inside is the positive side.
void ExtractFrustumPlanes(gfx::Plane* planes, const gfx::Matrix* matrix, std::uint8_t normalise) {
  if (planes == nullptr || matrix == nullptr) return;
  const gfx::Matrix& m = *matrix;
  // Column j of the matrix as a plane (a, b, c, d).
  auto column = [&m](int j) { return gfx::Plane{m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]}; };
  auto add = [](gfx::Plane p, gfx::Plane q) {
    return gfx::Plane{p.a + q.a, p.b + q.b, p.c + q.c, p.d + q.d};
  };
  auto sub = [](gfx::Plane p, gfx::Plane q) {
    return gfx::Plane{p.a - q.a, p.b - q.b, p.c - q.c, p.d - q.d};
  };
  const gfx::Plane c1 = column(0), c2 = column(1), c3 = column(2), c4 = column(3);
  planes[0] = add(c4, c1);
  planes[1] = sub(c4, c1);
  planes[2] = sub(c4, c2);
  planes[3] = add(c4, c2);
  // Clip depth runs from 0 to w, not from -w, so the near plane is the third column by itself.
  planes[4] = c3;
  planes[5] = sub(c4, c3);
  // Unit normals turn the plane sum into a true distance, which CullSceneObject needs to compare
  // it with a radius.
  if (normalise == 1)
    for (int i = 0; i < 6; ++i) gfxx::PlaneNormalize(&planes[i], &planes[i]);
}

void BuildFrustum() {
  // View comes before projection for row vectors, and the resulting planes are in world space,
  // like the object positions.
  gfxx::MatrixMultiply(&FrustumMatrix, &Application.viewMatrix, &Application.projectionMatrix);
  ExtractFrustumPlanes(FrustumPlanes, &FrustumMatrix, 1);
}

// Tests the bounding sphere against the planes. A bad index or an unused record leaves the visible
// flag untouched, and a sphere just outside a frustum corner can still pass.
void CullSceneObject(std::int32_t index) {
  if (index < 0 || index >= SceneObjectCount) return;
  SceneObject& object = Application.sceneObjects[index];
  if (object.inUse == 0) return;
  if (object.neverCull != 0) {
    object.visible = 1;
    return;
  }
  object.visible = 0;
  for (const gfx::Plane& p : FrustumPlanes) {
    const float s = p.a * object.position.x + p.b * object.position.y + p.c * object.position.z + p.d;
    // With s = -2 a radius of 1 gives -1 and the object is culled; a radius of 3 gives 1 and it
    // still reaches inside this plane.
    if (s + object.radius < 0.0f) return;
  }
  object.visible = 1;
}

os::Result GameApp::DrawScene() {
  if (ScreenReady == 0) return 0;
  DrawList.count = 0;

  if (SameVector(CameraTarget, PreviousCameraTarget) && SameVector(CameraEye, PreviousCameraEye)) {
    CameraMoved = 0;
  } else {
    PreviousCameraEye = CameraEye;
    PreviousCameraTarget = CameraTarget;
    CameraMoved = 1;
    VisibleList.count = 0;
  }

  const std::int32_t limit = ScanLimit();
  if (CameraMoved == 1) {
    BuildFrustum();
    for (std::int32_t i = 0; i < limit; ++i) {
      SceneObject& object = sceneObjects[i];
      if (object.inUse == 0 || object.shown == 0) continue;
      CullSceneObject(i);
      if (object.visible == 0) continue;
      const gfx::Vector3 d{object.position.x - CameraEye.x, object.position.y - CameraEye.y,
                           object.position.z - CameraEye.z};
      const float distance = gfxx::Vec3Length(&d);
      const float farthest = object.facesCamera != 0 ? FacingDrawDistance : DrawDistance;
      // Objects marked neverCull skip the plane test but not this one, so distance can still hide
      // them.
      if (distance > farthest) {
        object.visible = 0;
      } else {
        object.visible = 1;
        Append(VisibleList, i);
        object.moved = 0;
        if (object.facesCamera != 0) {
          const double ratio = static_cast<double>(d.z) / static_cast<double>(d.x);
          object.rotation[0] = 0.0f;
          // Rebuilds the full-circle angle from atan, which covers half a turn. For d.x = 1, d.z =
          // 1 it gives pi/2 - pi/4 = pi/4; for d.x = -1, d.z = 1 it gives pi/4 - pi/2 = -pi/4.
          object.rotation[1] = d.x > 0.0f ? HalfPi - static_cast<float>(std::atan(ratio))
                                          : -static_cast<float>(std::atan(ratio)) - HalfPi;
          object.rotation[2] = 0.0f;
          object.worldValid = 0;
        }
        // The queue holds an index, not a copy, so the matrix rebuilt just below still reaches the
        // draw.
        QueueSceneObjectDraw(i);
      }
      if (object.worldValid == 0) ApplySceneObjectTransform(&object, 0);
    }
  }

  // Cleared before the queue is drawn, since DrawSceneObject sets it for the darkening step at the
  // end.
  VolumeShadowsDrawn = 0;

  if (CameraMoved == 0) {
    BuildFrustum();
    for (std::int32_t i = 0; i < limit; ++i) {
      SceneObject& object = sceneObjects[i];
      if (object.inUse == 0 || object.shown == 0 || object.moved != 1) continue;
      if (object.visible == 0) {
        CullSceneObject(i);
        // An index already on the list is not added twice.
        if (object.visible == 1 && !IsListed(VisibleList, i)) Append(VisibleList, i);
      }
      object.moved = 0;
    }
    for (std::int32_t k = 0; k < VisibleList.count; ++k) {
      const std::int32_t i = VisibleList.entries[k];
      SceneObject& object = sceneObjects[i];
      // The records may have been freed by a screen change since the list was made.
      if (object.inUse == 0) continue;
      if (object.worldValid == 0) ApplySceneObjectTransform(&object, 0);
      if (object.visible != 0) QueueSceneObjectDraw(i);
    }
  }

  // Objects go first: drawing them sets VolumeShadowsDrawn, which decides whether the darkening
  // pass runs, and fog is applied over the shadowed result.
  DrawQueuedObjects();
  DrawPlanarShadows();
  if (VolumeShadowsDrawn != 0) DarkenShadowedPixels();
  if (FogEnabled == 1) ApplyFog();
  SetViewportMode(0);
  return 0;
}

void GameApp::QueueSceneObjectDraw(std::int32_t index) { Append(DrawList, index); }

os::Result GameApp::DrawQueuedObjects() {
  // No pool index equals -1, so the first object with its own texture always tries to bind it.
  LastSceneTextureIndex = -1;
  LastSceneBlendMode = 0;
  SetBlendMode(device, &caps, BlendOff);
  for (std::int32_t k = 0; k < DrawList.count; ++k) {
    const std::int32_t index = DrawList.entries[k];
    if (index < 0 || index >= SceneObjectCount) continue;
    SceneObject& object = sceneObjects[index];
    MeshObject* mesh = GetPoolEntry(object.meshIndex);
    if (mesh == nullptr) continue;
    // After some shader draws the cached mode is -1, which matches neither branch's value and
    // forces the mode to be set again.
    if (object.alphaBlend != 0 && LastSceneBlendMode != 1) {
      LastSceneBlendMode = 1;
      SetBlendMode(device, &caps, BlendAlpha);
    } else if (object.alphaBlend == 0 && LastSceneBlendMode != 0) {
      LastSceneBlendMode = 0;
      SetBlendMode(device, &caps, BlendOff);
    }
    // MeshPoolSize means no texture override, and the bind is skipped. Otherwise the index is
    // remembered even when its pool entry is null.
    if (object.textureIndex != MeshPoolSize && object.textureIndex != LastSceneTextureIndex) {
      MeshObject* source = GetPoolEntry(object.textureIndex);
      if (source != nullptr) mesh->BindTextureOf(device, source);
      LastSceneTextureIndex = object.textureIndex;
    }
    if (device != nullptr) device->SetTransform(gfx::TransformType::World, &object.world);
    mesh->BindMaterial(device);
    object.detailLevel = 0;
    DrawSceneObject(&object);
  }
  if (hasSecondTextureStage == 1 && device != nullptr)
    device->SetTextureStageState(1, gfx::StageState::ColorOp, gfx::TopDisable);
  return 0;
}

os::Result GameApp::DrawSceneObject(SceneObject* object) {
  if (object == nullptr) return os::kFail;
  MeshObject* mesh = GetPoolEntry(object->meshIndex);
  if (mesh == nullptr) return os::kFail;
  const bool casts = object->castsVolumeShadow != 0 && shadowVolume != nullptr;

  if (casts) {
    // The light sits at a fixed offset from the object and is then taken into object space. For an
    // unrotated, unscaled object at (10, 0, 0) it is (-490, 500, 500) in the world and (-500, 500,
    // 500) after the inverse.
    const gfx::Vector3 light{object->position.x - 500.0f, object->position.y + 500.0f,
                             object->position.z + 500.0f};
    ShadowWorldMatrix = object->world;
    gfx::Matrix inverse;
    gfxx::MatrixIdentity(&inverse);
    gfxx::MatrixInverse(&inverse, nullptr, &ShadowWorldMatrix);
    ShadowLightPosition.x =
        light.x * inverse._11 + light.y * inverse._21 + light.z * inverse._31 + inverse._41;
    ShadowLightPosition.y =
        light.x * inverse._12 + light.y * inverse._22 + light.z * inverse._32 + inverse._42;
    ShadowLightPosition.z =
        light.x * inverse._13 + light.y * inverse._23 + light.z * inverse._33 + inverse._43;
    shadowVolume->Reset();
  }

  const std::int32_t level = object->detailLevel >= 0 && object->detailLevel < MeshDetailLevels
                                 ? object->detailLevel
                                 : 0;
  if (object->renderType == RenderMesh) {
    if (casts) shadowVolume->BuildFromMesh(mesh->GetSystemMesh(), ShadowLightPosition);
    mesh->DrawSubsetZero();
  } else if (object->renderType == RenderBuffers) {
    if (mesh->vertexBuffers[level] != nullptr) {
      if (casts)
        shadowVolume->BuildFromPart(object->meshIndex, level, mesh->vertices[level],
                                    ShadowLightPosition);
      if (ShaderLightingOn != 0) {
        // A zero count marks the first counted draw, when ViewProjection must be refreshed before
        // the stand constants use it.
        if (objectsDrawn == 0) PrepareShaderFrame();
        // DrawShadedObject selects its program by renderType, so the type is swapped for the call
        // and put back; otherwise the object would leave this branch for good.
        const std::int32_t kept = object->renderType;
        object->renderType = RenderStand;
        DrawShadedObject(object);
        object->renderType = kept;
      } else if (device != nullptr) {
        const std::uint32_t triangles = static_cast<std::uint32_t>(mesh->indexCount[level]) / 3;
        device->SetVertexShader(MeshVertexFvf);
        device->SetStreamSource(0, mesh->vertexBuffers[level], sizeof(MeshVertex));
        device->SetIndices(mesh->indexBuffers[level], 0);
        device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0,
                                     static_cast<std::uint32_t>(mesh->vertexCount[level]), 0,
                                     triangles);
        objectsDrawn += 1;
        polygonsDrawn += triangles;
      }
    }
  } else if (object->renderType >= RenderMembrane) {
    // Morphing objects add to the shadow volume inside this call, so the light position and the
    // reset above must come first.
    DrawShadedObject(object);
  }

  if (casts) {
    RenderShadowVolume();
    VolumeShadowsDrawn = 1;
  }
  return 0;
}

os::Result GameApp::DrawWorldSprites() {
  bool taken = false;
  for (Sprite* sprite : sprites) {
    if (sprite == nullptr || sprite->device == nullptr || sprite->is3DText == 0 ||
        sprite->visible3D == 0)
      continue;
    // Blend state is touched when the first drawable sprite turns up, so a frame without world
    // text costs no state changes.
    if (!taken) {
      taken = true;
      CurrentOverlayTexture = nullptr;
      SetBlendMode(device, &caps, BlendAlpha);
    }
    gfx::Matrix m;
    MakeTranslationMatrix(&m, &sprite->position3D);
    // The scale replaces the ones on a translation matrix's diagonal, so it must be written before
    // the rotation is combined in.
    m._11 = m._22 = m._33 = sprite->scale3D;
    PrependSceneRotation(&m, sprite->rotation3D);
    if (device != nullptr) device->SetTransform(gfx::TransformType::World, &m);
    if (sprite->triangleCount != 0) sprite->Draw3DText();
  }
  if (taken) SetBlendMode(device, &caps, BlendOff);
  return 0;
}
