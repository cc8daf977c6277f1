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

constexpr std::int32_t NoSceneObject = 10000;

// Creation and reset. The mesh and texture names are rewritten in place for the
// alternative texture set, so they must be writable buffers.
std::int32_t CreateSceneObject(char* meshFile, char* textureName, float x, float y, float z,
                               float angleX, float angleY, float angleZ, float scale);
SceneObject* InitSceneObject(SceneObject* object, std::int32_t poolIndex, const char* meshName,
                             std::int32_t unused);
SceneObject* InitSceneObjectByIndex(std::int32_t index, std::int32_t poolIndex,
                                    const char* meshName, std::int32_t unused);
std::int32_t SetSceneObjectTexture(SceneObject* object, char* textureName);
std::int32_t SetSceneObjectTextureByIndex(std::int32_t index, char* textureName);

// Searches (10000 or 1000 when nothing matches).
std::int32_t FindMeshByName(char* meshFile);
std::int32_t FindSceneObjectByTag(std::int32_t tag);
std::int32_t FindSceneObjectByMeshName(const char* meshFile);

// Showing and hiding.
void ShowSceneObject(SceneObject* object);
void HideSceneObject(SceneObject* object);
void ShowSceneObjectByIndex(std::int32_t index);
void HideSceneObjectByIndex(std::int32_t index);
void ShowSceneObjectByTag(std::int32_t tag);
void HideSceneObjectByTag(std::int32_t tag);
void SetSceneObjectVisibleByTag(std::int32_t tag, std::int32_t flag);
void SetSceneObjectShownByIndex(std::int32_t index, std::uint8_t value);

// Placement.
void SetSceneObjectPosition(SceneObject* object, float x, float y, float z);
void SetSceneObjectPositionByIndex(std::int32_t index, float x, float y, float z);
void SetSceneObjectRotation(SceneObject* object, float x, float y, float z);
void SetSceneObjectRotationByIndex(std::int32_t index, float x, float y, float z);
std::int32_t DeleteSceneObject(SceneObject* object, std::int32_t unused);
std::int32_t DeleteSceneObjectByIndex(std::int32_t index, std::int32_t unused);

// World matrix: Apply rebuilds it when worldValid is 0 and sets it on the device;
// Build only writes SceneObject::world.
void ApplySceneObjectTransform(SceneObject* object, std::int32_t keepPivot);
void ApplySceneObjectTransformByIndex(std::int32_t index, std::int32_t keepPivot);
void BuildSceneObjectMatrix(SceneObject* object, std::int32_t keepPivot);
// m := Rz * Rx * Ry * m for the angles (x, y, z) in radians; nothing for all zeros.
void PrependSceneRotation(gfx::Matrix* m, const float angles[3]);
void BuildSceneObjectMatrixByIndex(std::int32_t index, std::int32_t keepPivot);

// Bounds.
void ScaleSceneObjectBounds(SceneObject* object, float scale);
void ScaleSceneObjectBoundsByIndex(std::int32_t index, float scale);
void ComputeMeshCentreAndRadius(gfx::Vector3* centre, float* radius, std::int32_t poolIndex);
void ComputeMeshCentre(const gfx::Matrix* matrix, gfx::Vector3* centre, std::int32_t poolIndex);
void ComputeMeshRadius(const gfx::Matrix* matrix, const gfx::Vector3* centre, float* radius,
                       std::int32_t poolIndex);

// Detail levels: -1 draws the device mesh, 0..2 the level buffers.
void SelectSceneObjectLod(SceneObject* object, std::int32_t level);
void SelectAllSceneObjectLods(std::int32_t level);
void SelectSceneObjectLodByDistance(SceneObject* object);

// Collision hull: four upright triangles in the side faces of the unscaled box.
void ComputeHullPoints(SceneObject* object);
void TransformHullPoints(SceneObject* object);

std::int32_t SetSceneObjectUserSlot(SceneObject* object, std::int32_t slot, std::int32_t value);
std::int32_t GetSceneObjectUserSlot(SceneObject* object, std::int32_t slot);

// Turning about Y towards a point or the camera eye.
void FaceSceneObjectToPoint(SceneObject* object, const gfx::Vector3* point);
void FaceSceneObjectToCamera(SceneObject* object);
void FaceSceneObjectToCameraByIndex(std::int32_t index);
void FaceFlaggedSceneObjectsToCamera(std::int32_t flag);

// Ground placement (the ground is the plane y = 0).
void SnapSceneObjectToGround(SceneObject* object);
void SnapSceneObjectToGroundByIndex(std::int32_t index);
void SnapFlaggedSceneObjectsToGround();

// Switches the record to the "2" variant of a mesh, at most twice; 1 when switched.
std::int32_t SwitchSceneObjectMeshVariant(char* meshFile, std::int32_t index);
