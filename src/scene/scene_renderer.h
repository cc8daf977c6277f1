// The 3D pass: frustum, visibility lists, the draw queue and the caches the
// shadow and shader passes share with it.
#pragma once

#include <cstdint>

#include "platform/gfx/types.h"

constexpr std::int32_t SceneListCapacity = 10000;

struct SceneIndexList {
  std::int32_t entries[SceneListCapacity];
  std::int32_t count;
};

// Left, right, top, bottom, near, far; normalised.
extern gfx::Plane FrustumPlanes[6];
// The view-projection the planes were taken from.
extern gfx::Matrix FrustumMatrix;
extern gfx::Vector3 PreviousCameraEye;
extern gfx::Vector3 PreviousCameraTarget;
extern std::uint8_t CameraMoved;
extern SceneIndexList VisibleList;
extern SceneIndexList DrawList;
extern float DrawDistance;           // 300
extern std::int32_t ObjectScanLimit;  // 1200
constexpr float FacingDrawDistance = 500.0f;
extern std::int32_t LastSceneBlendMode;     // -1 = none
extern std::int32_t LastSceneTextureIndex;  // -1 = none
extern std::uint8_t VolumeShadowsDrawn;
extern gfx::Vector3 ShadowLightPosition;
extern gfx::Matrix ShadowWorldMatrix;

void BuildFrustum();
void ExtractFrustumPlanes(gfx::Plane* planes, const gfx::Matrix* matrix, std::uint8_t normalise);
void CullSceneObject(std::int32_t index);
