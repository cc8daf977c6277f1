// Stencil shadow volumes: the lit edges of a mesh extruded away from a light into
// quads, counted into the stencil buffer, then one dark quad over the counted pixels.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

namespace gfxx {
class Mesh;
}
struct MeshVertex;

constexpr std::uint32_t ShadowVolumeCapacity = 32000;

// One edge of a lit face: two vertex indexes.
struct ShadowEdge {
  std::uint16_t first;
  std::uint16_t second;
};

// Triangle corners of one volume, in the object space of the object drawn.
struct ShadowVolumeBuffer {
  gfx::Vector3 positions[ShadowVolumeCapacity];
  std::uint32_t count;

  void Reset();
  // Append the volume of a mesh's faces (vertices read at the MeshVertex stride). A build
  // stops at the capacity; whole quads only. Always 0.
  std::int32_t BuildFromMesh(gfxx::Mesh* mesh, gfx::Vector3 light);
  // The same over one detail level of a media-pool entry, positions from `vertices`.
  std::int32_t BuildFromPart(std::int32_t poolIndex, std::int32_t level,
                             const MeshVertex* vertices, gfx::Vector3 light);
  // Position-only triangle list from the buffer itself.
  void DrawTriangles(gfx::Device* device);
};

// Stores the edge at *count and returns the raised count.
std::uint32_t AddShadowEdge(ShadowEdge* edges, std::uint32_t* count, std::uint16_t first,
                            std::uint16_t second);

// FVF of the darkening quad GameApp::screenQuad: pre-transformed position and colour.
constexpr std::uint32_t ScreenColourVertexFvf = gfx::FvfXyzRhw | gfx::FvfDiffuse;
