// Scene objects: placed instances of media-pool meshes in the 3D scene, held in
// place in GameApp::sceneObjects (10000 records, 10000 means none).
#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

enum RenderType : std::int32_t {
  RenderMesh = 0,
  RenderBuffers = 1,
  RenderMembrane = 2,
  RenderStand = 3,
  RenderHalo = 4,
  RenderMorph = 5,
  RenderFish = 6,
};

struct SceneObject {
  std::uint8_t inUse;
  std::int32_t renderType;
  std::int32_t meshIndex;
  std::int32_t textureIndex;
  std::uint8_t castsVolumeShadow;
  std::int32_t castsPlanarShadow;
  gfx::Vector3 position;
  float rotation[3];
  gfx::Vector3 scale;
  char meshName[260];
  char textureName[260];
  gfx::Matrix world;
  std::uint8_t worldValid;
  std::uint8_t moved;
  std::int32_t tag;
  std::int32_t shadowExcluded;
  std::uint8_t alphaBlend;
  std::uint8_t visible;
  std::uint8_t neverCull;
  std::uint8_t animated;
  std::int32_t currentAnimation;
  std::int32_t frame[2];
  std::int32_t nextFrame[2];
  float morphWeight[2];
  float frameTime[2];
  float timeScale[2];
  std::int32_t variantSwitches;
  float radius;
  gfx::Vector3 centre;
  gfx::Vector3 boxMin;
  gfx::Vector3 boxMax;
  gfx::Vector3 unscaledBoxMin;
  gfx::Vector3 unscaledBoxMax;
  float pivotHeight;
  std::uint32_t placementFlags;
  std::int32_t userSlots[10];
  std::int32_t detailLevel;
  gfx::Vector3 hullLocal[12];
  gfx::Vector3 hullWorld[12];
  gfx::Unknown* spareBuffer;
  gfx::VertexBuffer* shadowBuffer;
  std::uint8_t hitFace;
  std::int32_t shadowRefill;
  float uniformScale;
  gfx::Vector3 shadowAnchor;
  float heightAboveGround;
  std::uint8_t facesCamera;
  std::uint8_t shown;
};
