// Stencil shadow volumes: building the volume of one object and the two stencil passes,
// then the darkening of every pixel a volume covers.
#include "scene/shadow_volume.h"

#include <cstring>
#include <vector>

#include "app/game_app.h"
#include "media/mesh_object.h"
#include "platform/gfxx/gfxx.h"
#include "scene/scene_renderer.h"

namespace {

using gfx::RenderState;

// Lit-face edges of one face list, then their quads into the buffer.
template <class PositionOf>
void AppendVolume(ShadowVolumeBuffer* buffer, const std::uint16_t* indices,
                  std::uint32_t faceCount, std::uint32_t vertexCount, PositionOf positionOf,
                  gfx::Vector3 light) {
  // Each face stores at most three edges, so three slots per face is the bound AddShadowEdge
  // relies on; it checks none itself.
  std::vector<ShadowEdge> edges(static_cast<std::size_t>(faceCount) * 3);
  std::uint32_t edgeCount = 0;
  for (std::uint32_t f = 0; f < faceCount; ++f) {
    const std::uint16_t i0 = indices[f * 3], i1 = indices[f * 3 + 1], i2 = indices[f * 3 + 2];
    // One index past the vertex count drops the whole face, because positionOf would read outside
    // the vertex data.
    if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
    const gfx::Vector3 p0 = positionOf(i0), p1 = positionOf(i1), p2 = positionOf(i2);
    gfx::Vector3 a, b, n;
    // The sign of the lit test depends on this operand order. With p0 (0,0,0), p1 (1,0,0) and p2
    // (0,1,0), n is (0,0,-1), so a light vector of (0,0,-1) gives 1 and keeps the face, while
    // (0,0,1) gives -1 and drops it. A face without area gives 0 and counts as lit.
    gfxx::Vec3Subtract(&a, &p2, &p1);
    gfxx::Vec3Subtract(&b, &p1, &p0);
    gfxx::Vec3Cross(&n, &a, &b);
    if (gfxx::Vec3Dot(&n, &light) >= 0.0f) {
      // Edges follow the face's winding and shared ones are kept. Two lit neighbours of the same
      // winding store their common edge in opposite directions, so its two quads face opposite
      // ways and their counts cancel in RenderShadowVolume.
      AddShadowEdge(edges.data(), &edgeCount, i0, i1);
      AddShadowEdge(edges.data(), &edgeCount, i1, i2);
      AddShadowEdge(edges.data(), &edgeCount, i2, i0);
    }
  }
  gfx::Vector3 far;
  // Subtracting this moves a corner ten light vectors against the light, so the volume grows with
  // the length of `light`. For light (0,0,-1), the corner (1,0,0) goes to (1,0,10).
  gfxx::Vec3Scale(&far, &light, 10.0f);
  for (std::uint32_t e = 0; e < edgeCount; ++e) {
    // Whole quads only: the rest of the edges do not fit.
    if (buffer->count + 6 > ShadowVolumeCapacity) break;
    const gfx::Vector3 p = positionOf(edges[e].first), q = positionOf(edges[e].second);
    gfx::Vector3 pFar, qFar;
    gfxx::Vec3Subtract(&pFar, &p, &far);
    gfxx::Vec3Subtract(&qFar, &q, &far);
    gfx::Vector3* out = buffer->positions + buffer->count;
    out[0] = p;
    out[1] = q;
    out[2] = pFar;
    out[3] = q;
    out[4] = qFar;
    out[5] = pFar;
    buffer->count += 6;
  }
}

gfx::Vector3 PositionOfVertex(const MeshVertex& v) { return {v.x, v.y, v.z}; }

}  // namespace

// Builds append, so this separates one volume from the next; the old positions stay until they are
// overwritten.
void ShadowVolumeBuffer::Reset() { count = 0; }

std::uint32_t AddShadowEdge(ShadowEdge* edges, std::uint32_t* count, std::uint16_t first,
                            std::uint16_t second) {
  edges[*count] = {first, second};
  return ++*count;
}

// The position must be the first member of the vertex and the indices must be 16-bit, since both
// are read from raw memory that way; the stride comes from the mesh.
std::int32_t ShadowVolumeBuffer::BuildFromMesh(gfxx::Mesh* mesh, gfx::Vector3 light) {
  if (mesh == nullptr) return 0;
  const std::uint32_t faces = mesh->GetNumFaces();
  const std::uint32_t vertexCount = mesh->GetNumVertices();
  const std::uint32_t stride = mesh->GetVertexStride();
  void* vertexData = nullptr;
  void* indexData = nullptr;
  const bool vertexLocked = os::Succeeded(mesh->LockVertexBuffer(0, &vertexData));
  const bool indexLocked = os::Succeeded(mesh->LockIndexBuffer(0, &indexData));
  if (vertexLocked && indexLocked && vertexData != nullptr && indexData != nullptr &&
      stride >= sizeof(gfx::Vector3)) {
    const auto* bytes = static_cast<const std::uint8_t*>(vertexData);
    AppendVolume(
        this, static_cast<const std::uint16_t*>(indexData), faces, vertexCount,
        [&](std::uint16_t i) {
          gfx::Vector3 p;
          std::memcpy(&p, bytes + static_cast<std::size_t>(i) * stride, sizeof p);
          return p;
        },
        light);
  }
  // The locks are undone one by one: when only one of them succeeded, only that one may be
  // unlocked.
  if (vertexLocked) mesh->UnlockVertexBuffer();
  if (indexLocked) mesh->UnlockIndexBuffer();
  return 0;
}

// Faces come from the pool entry but positions from `vertices`, so a posed copy can be used. The
// array must hold at least vertexCount[level] vertices, the only bound AppendVolume checks.
std::int32_t ShadowVolumeBuffer::BuildFromPart(std::int32_t poolIndex, std::int32_t level,
                                               const MeshVertex* vertices,
                                               gfx::Vector3 light) {
  MeshObject* entry = GetPoolEntry(poolIndex);
  if (entry == nullptr || vertices == nullptr || level < 0 || level >= MeshDetailLevels) {
    return 0;
  }
  const std::uint16_t* indices = entry->indices[level];
  if (indices == nullptr || entry->indexCount[level] <= 0 || entry->vertexCount[level] <= 0) {
    return 0;
  }
  AppendVolume(
      this, indices, static_cast<std::uint32_t>(entry->indexCount[level] / 3),
      static_cast<std::uint32_t>(entry->vertexCount[level]),
      [&](std::uint16_t i) { return PositionOfVertex(vertices[i]); }, light);
  return 0;
}

void ShadowVolumeBuffer::DrawTriangles(gfx::Device* device) {
  device->SetVertexShader(gfx::FvfXyz);
  if (count / 3 == 0) return;
  device->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, count / 3, positions,
                          sizeof(gfx::Vector3));
}

// Volume pixels change the stencil only where they pass the depth test, so the scene's depth must
// be drawn already and the test must be on. A surface between the front and back sides gets +1 and
// stays counted; one behind both gets +1 - 1 = 0. Counts add up over calls, since nothing here
// clears them.
os::Result GameApp::RenderShadowVolume() {
  if (device == nullptr || shadowVolume == nullptr) return 0;
  device->SetRenderState(RenderState::ZWriteEnable, 0);
  device->SetRenderState(RenderState::StencilEnable, 1);
  device->SetRenderState(RenderState::ShadeMode, gfx::ShadeFlat);
  device->SetRenderState(RenderState::StencilFunc, gfx::CmpAlways);
  device->SetRenderState(RenderState::StencilZFail, gfx::StencilOpKeep);
  device->SetRenderState(RenderState::StencilFail, gfx::StencilOpKeep);
  device->SetRenderState(RenderState::StencilRef, 1);
  device->SetRenderState(RenderState::StencilMask, 0xFFFFFFFFu);
  device->SetRenderState(RenderState::StencilWriteMask, 0xFFFFFFFFu);
  device->SetRenderState(RenderState::StencilPass, gfx::StencilOpIncr);
  // Colour writes vanish through ZERO / ONE blending.
  device->SetRenderState(RenderState::AlphaBlendEnable, 1);
  device->SetRenderState(RenderState::SrcBlend, gfx::BlendZero);
  device->SetRenderState(RenderState::DestBlend, gfx::BlendOne);
  // Front faces count up under the cull mode in force (CCW), back faces count down.
  device->SetTransform(gfx::TransformType::World, &ShadowWorldMatrix);
  shadowVolume->DrawTriangles(device);
  device->SetRenderState(RenderState::CullMode, gfx::CullCw);
  device->SetRenderState(RenderState::StencilPass, gfx::StencilOpDecr);
  device->SetTransform(gfx::TransformType::World, &ShadowWorldMatrix);
  shadowVolume->DrawTriangles(device);
  // Fixed values go back, not the ones found on entry, so callers must expect Gouraud shading, CCW
  // culling, depth writes on, and stencil and blending off.
  device->SetRenderState(RenderState::ShadeMode, gfx::ShadeGouraud);
  device->SetRenderState(RenderState::CullMode, gfx::CullCcw);
  device->SetRenderState(RenderState::ZWriteEnable, 1);
  device->SetRenderState(RenderState::StencilEnable, 0);
  device->SetRenderState(RenderState::AlphaBlendEnable, 0);
  return 0;
}

os::Result GameApp::DarkenShadowedPixels() {
  if (device == nullptr) return 0;
  device->SetRenderState(RenderState::ZEnable, gfx::ZbFalse);
  device->SetRenderState(RenderState::StencilEnable, 1);
  device->SetRenderState(RenderState::FogEnable, 0);
  device->SetRenderState(RenderState::AlphaBlendEnable, 1);
  device->SetRenderState(RenderState::SrcBlend, gfx::BlendSrcAlpha);
  device->SetRenderState(RenderState::DestBlend, gfx::BlendInvSrcAlpha);
  device->SetTextureStageState(0, gfx::StageState::ColorArg1, gfx::TaTexture);
  device->SetTextureStageState(0, gfx::StageState::ColorArg2, gfx::TaDiffuse);
  device->SetTextureStageState(0, gfx::StageState::ColorOp, gfx::TopModulate);
  device->SetTextureStageState(0, gfx::StageState::AlphaArg1, gfx::TaTexture);
  device->SetTextureStageState(0, gfx::StageState::AlphaArg2, gfx::TaDiffuse);
  device->SetTextureStageState(0, gfx::StageState::AlphaOp, gfx::TopModulate);
  // Drawn where 1 <= the pixel's count.
  device->SetRenderState(RenderState::StencilRef, 1);
  // The reference stands on the left of the test: 1 <= 0 fails for an uncounted pixel, 1 <= 3
  // passes. Only one quad is drawn, so a pixel counted three times is still darkened once.
  device->SetRenderState(RenderState::StencilFunc, gfx::CmpLessEqual);
  device->SetRenderState(RenderState::StencilPass, gfx::StencilOpKeep);
  device->SetVertexShader(ScreenColourVertexFvf);
  if (screenQuad != nullptr) {
    // 20 bytes are four floats of position (16) and a 4-byte colour, matching
    // ScreenColourVertexFvf.
    device->SetStreamSource(0, screenQuad, 20);
    device->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
  }
  device->SetRenderState(RenderState::ZEnable, gfx::ZbTrue);
  device->SetRenderState(RenderState::StencilEnable, 0);
  device->SetRenderState(RenderState::FogEnable, 1);
  device->SetRenderState(RenderState::AlphaBlendEnable, 0);
  // The frame's clear leaves the stencil alone: start the next frame's counts at 0.
  device->Clear(0, nullptr, gfx::ClearStencil, 0, 1.0f, 0);
  return 0;
}
