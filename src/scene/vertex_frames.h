// Vertex-frame sets: two slots of up to 100 whole-mesh poses for keyframe morphing,
// each frame in memory (for the shadows) and in a managed vertex buffer (for drawing).
#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

struct MeshVertex;

constexpr int VertexFrameSlots = 2;
constexpr int VertexFrameMax = 100;
constexpr std::uint32_t VertexFrameVersion = 7;

extern MeshVertex* VertexFrameMemory[VertexFrameMax][VertexFrameSlots];
extern gfx::VertexBuffer* VertexFrameBuffers[VertexFrameMax][VertexFrameSlots];
extern std::int32_t VertexFrameDurations[VertexFrameMax][VertexFrameSlots];
extern std::int32_t VertexFrameCount[VertexFrameSlots];
extern std::int32_t VertexFrameVertexCount[VertexFrameSlots];
extern std::uint32_t VertexFrameSpare[VertexFrameSlots][2];
// Vertices each frame of the slot holds: the base mesh's level-0 count (V of them from the
// file, the rest as the base mesh has them); 0 when the slot is empty.
extern std::int32_t VertexFrameCapacity[VertexFrameSlots];

// Fills a slot from a version-7 file over the base mesh's level 0: 1 when filled, 0 on
// any failure (a missing file or wrong version leaves the slot as it was; a file that
// is short, has more than 100 frames or more vertices than the base mesh empties it).
std::int32_t LoadVertexFrames(const char* file, std::int32_t poolIndex, std::int32_t slot);
void FreeVertexFrames(std::int32_t slot);
void FreeAllVertexFrames();
// Forgets every memory and buffer cell of both slots without freeing anything.
void ClearVertexFrameTables();
