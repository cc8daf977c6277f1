// Planar shadows: each caster's coarsest level flattened onto a plane below the camera's
// view and drawn alpha-blended with the shadow texture.
#include "scene/planar_shadows.h"

#include <cstring>

#include "app/game_app.h"
#include "app/options_record.h"
#include "app/util.h"
#include "media/mesh_object.h"
#include "platform/os/os.h"
#include "scene/blend_lights.h"
#include "scene/camera.h"
#include "scene/scene_renderer.h"
#include "scene/vertex_frames.h"

// Flattens each shadow caster onto a horizontal plane on the CPU and draws the result as an
// alpha-blended mesh. DrawPlanarShadows sets the plane height from the eye height, chooses the
// casters, places their anchors and calls DrawSceneObjectShadow for each one. That call rebuilds
// the object's own vertex buffer when shadowRefill is set and otherwise draws the buffer it
// already has. The flattened copy passes through one scratch block shared by every object, so
// shadows are built one at a time.
float ShadowHeight = 0.1f;
float ShadowAngle = 2.1f;
float LastShadowCameraHeight = 0.0f;
MeshVertex* ShadowScratchVertices = nullptr;
std::int32_t ShadowTextureIndex = 0;

namespace {

constexpr std::int32_t ShadowLevel = 2;
constexpr float ShadowLowEye = 420.0f;
constexpr float ShadowHighEye = 1000.0f;

// Handle of the block behind ShadowScratchVertices; unlocking and freeing need the handle, not the
// pointer.
os::MemBlock* ShadowScratchBlock = nullptr;

// The vertices a shadow is flattened from: the current keyframe of a morphing object
// (when its frames are long enough), else the entry's coarsest level.
const MeshVertex* ShadowSource(const SceneObject* object, const MeshObject* entry,
                               std::int32_t n) {
  if (object->renderType == RenderMorph) {
    const std::int32_t slot = object->currentAnimation;
    if (slot >= 0 && slot < VertexFrameSlots) {
      const std::int32_t frame = object->frame[slot];
      // The capacity test keeps the copy loop inside the frame, because the caller reads n
      // vertices, the count of the coarsest level, whatever the frame holds.
      if (frame >= 0 && frame < VertexFrameMax && VertexFrameMemory[frame][slot] != nullptr &&
          VertexFrameCapacity[slot] >= n) {
        return VertexFrameMemory[frame][slot];
      }
    }
  }
  return entry->vertices[ShadowLevel];
}

}  // namespace

void FreeShadowScratch() {
  // The pointer tells whether a block is held, so calling this with nothing held does nothing.
  if (ShadowScratchVertices == nullptr) return;
  os::Unlock(ShadowScratchBlock);
  os::Free(ShadowScratchBlock);
  ShadowScratchBlock = nullptr;
  ShadowScratchVertices = nullptr;
}

// Expects shadowAnchor to be set already, as DrawPlanarShadows does. Returns 0 both when the
// shadow is drawn and when there is nothing to draw; otherwise it passes on the result of
// CreateVertexBuffer.
std::int32_t DrawSceneObjectShadow(SceneObject* object) {
  gfx::Device* device = Application.device;
  MeshObject* entry = GetPoolEntry(object->meshIndex);
  if (device == nullptr || entry == nullptr) return 0;
  const std::int32_t n = entry->vertexCount[ShadowLevel];
  if (n <= 0) return 0;

  FreeShadowScratch();

  gfx::Matrix place, turn, world;
  MakeTranslationMatrix(&place, &object->shadowAnchor);
  place._11 = place._22 = place._33 = object->uniformScale;
  // The vertices are flattened in a frame turned by ShadowAngle, and this opposite turn takes them
  // back.
  MakeRotationY(&turn, -ShadowAngle);
  MultiplyMatrices(&world, &place, &turn);
  device->SetTransform(gfx::TransformType::World, &world);

  // A new buffer holds nothing yet: fill it now.
  if (object->shadowBuffer == nullptr) object->shadowRefill = 1;

  const std::uint32_t bytes = static_cast<std::uint32_t>(n) * sizeof(MeshVertex);
  // Yaw, heightAboveGround and ShadowHeight are baked into the vertices, so a change in them shows
  // only after a refill. Anchor and uniformScale sit in the world matrix and need none.
  if (object->shadowRefill) {
    const MeshVertex* source = ShadowSource(object, entry, n);
    // Leaving here or after a failed allocation keeps shadowRefill set, so the next pass tries
    // again.
    if (source == nullptr) return 0;
    ShadowScratchBlock = os::AllocZeroed(bytes);
    if (ShadowScratchBlock == nullptr) return 0;
    ShadowScratchVertices = reinterpret_cast<MeshVertex*>(os::Lock(ShadowScratchBlock));
    gfx::Matrix yaw;
    // Just the yaw is applied; rotation about X and Z does not reach the shadow.
    MakeRotationY(&yaw, object->rotation[1] + ShadowAngle);
    for (std::int32_t i = 0; i < n; ++i) {
      MeshVertex v = source[i];
      gfx::Vector3 p{v.x, v.y, v.z};
      gfx::Vector3 q = p;
      TransformPoint(&q, &p, &yaw);
      // Along (1, 1, 1) of the turned frame onto the plane.
      v.x = q.x - q.y - object->heightAboveGround;
      // For example, a turned point (1, 2, 3) at heightAboveGround 0.5 lands at x = 1 - 2 - 0.5 =
      // -1.5 and z = 3 - 2 - 0.5 = 0.5, so higher points slide further.
      v.z = q.z - q.y - object->heightAboveGround;
      v.y = ShadowHeight;
      ShadowScratchVertices[i] = v;
    }
  }

  if (object->shadowBuffer == nullptr) {
    const os::Result r = device->CreateVertexBuffer(bytes, gfx::UsageWriteOnly, MeshVertexFvf,
                                                    gfx::Pool::Managed, &object->shadowBuffer);
    if (os::Failed(r) || object->shadowBuffer == nullptr) {
      object->shadowBuffer = nullptr;
      return r;
    }
  }

  if (object->shadowRefill && ShadowScratchVertices != nullptr) {
    void* data = nullptr;
    if (os::Succeeded(object->shadowBuffer->Lock(0, 0, &data, 0)) && data != nullptr) {
      std::memcpy(data, ShadowScratchVertices, bytes);
      object->shadowBuffer->Unlock();
    }
    object->shadowRefill = 0;
  }

  Application.objectsDrawn += 1;
  Application.polygonsDrawn += static_cast<std::uint32_t>(entry->indexCount[ShadowLevel] / 3);
  device->SetVertexShader(MeshVertexFvf);
  device->SetStreamSource(0, object->shadowBuffer, sizeof(MeshVertex));
  if (entry->indexBuffers[ShadowLevel] == nullptr || entry->indexCount[ShadowLevel] < 3) {
    return 0;
  }
  device->SetIndices(entry->indexBuffers[ShadowLevel], 0);
  device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0,
                               static_cast<std::uint32_t>(n), 0,
                               static_cast<std::uint32_t>(entry->indexCount[ShadowLevel] / 3));
  return 0;
}

void DrawPlanarShadows() {
  if (Options.shadowsOn == 0) return;
  gfx::Device* device = Application.device;
  if (device == nullptr) return;
  // Shadows test depth but do not write it, and the bias draws them in front of the surface they
  // lie on.
  device->SetRenderState(gfx::RenderState::ZWriteEnable, 0);
  device->SetRenderState(gfx::RenderState::ZBias, 15);

  const float eye = CameraEye.y;
  ShadowHeight = 0.1f;
  if (eye > ShadowLowEye) {
    // Between the two eye heights the plane rises linearly from 0.1 to 3.1: an eye at 710 gives
    // 290 / 580 * 3 + 0.1 = 1.6.
    ShadowHeight = eye > ShadowHighEye
                       ? 3.1f
                       : (eye - ShadowLowEye) / (ShadowHighEye - ShadowLowEye) * 3.0f + 0.1f;
  }
  // A refill is asked for while the eye is inside the band where the plane height varies and has
  // moved since the last refill pass.
  const bool refill = eye != LastShadowCameraHeight && eye < ShadowHighEye && eye > ShadowLowEye;
  if (refill) LastShadowCameraHeight = eye;

  bool first = true;
  for (SceneObject& object : Application.sceneObjects) {
    if (!object.inUse || !object.visible || object.shadowExcluded == 1 ||
        object.castsPlanarShadow == 0) {
      continue;
    }
    // With option value 1, objects more than 0.1 above the ground cast nothing; other non-zero
    // values keep them.
    if (Options.shadowsOn == 1 && object.heightAboveGround > 0.1f) continue;
    if (refill) object.shadowRefill = 1;
    object.shadowAnchor = object.position;
    // The object's own y is replaced by the plane; its height enters through heightAboveGround
    // alone.
    object.shadowAnchor.y = ShadowHeight;
    // Texture and blend mode are shared, so they are set once, at the first caster, and left
    // untouched in a pass without casters.
    if (first) {
      first = false;
      MeshObject* shadowEntry = GetPoolEntry(ShadowTextureIndex);
      if (shadowEntry != nullptr) {
        device->SetTexture(0, shadowEntry->textures != nullptr ? shadowEntry->textures[0]
                                                               : nullptr);
        LastSceneBlendMode = BlendAlpha;
        SetBlendMode(device, &Application.caps, BlendAlpha);
      }
    }
    DrawSceneObjectShadow(&object);
  }

  // Puts depth writing and bias back for whatever is drawn next.
  device->SetRenderState(gfx::RenderState::ZWriteEnable, 1);
  device->SetRenderState(gfx::RenderState::ZBias, 0);
}
