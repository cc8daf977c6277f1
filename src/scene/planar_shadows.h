// Planar shadows: the coarsest detail level of an object flattened onto a horizontal
// plane and drawn alpha-blended after the scene objects.
#pragma once

#include <cstdint>

struct MeshVertex;
struct SceneObject;

extern float ShadowHeight;            // y of the shadow plane
extern float ShadowAngle;             // radians about Y that fix the light direction
extern float LastShadowCameraHeight;  // eye height at the last pass that asked for refills
extern MeshVertex* ShadowScratchVertices;  // last flattened copy, null when none
extern std::int32_t ShadowTextureIndex;    // media-pool entry whose texture 0 is used

// The shadow pass of one frame (does nothing while the option is off).
void DrawPlanarShadows();
// One object's shadow, refilling its buffer first when asked.
std::int32_t DrawSceneObjectShadow(SceneObject* object);
void FreeShadowScratch();
