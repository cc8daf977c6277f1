// Scene objects: creation, bounds, world matrix, detail level, hull, facing and the
// small record operations.
#include "scene/scene_object.h"

#include <cmath>
#include <cstring>

#include "app/game_app.h"
#include "app/options_record.h"
#include "app/util.h"
#include "media/mesh_object.h"
#include "platform/gfxx/math.h"
#include "scene/blend_lights.h"
#include "scene/camera.h"

namespace {

// Manages placed objects as records in the fixed array Application.sceneObjects, where the array
// index is the handle. CreateSceneObject takes the first free record and fills it in order: names
// and pool indices, placement, bounds, detail level, hull and world matrix. The ByIndex and ByTag
// forms resolve to a record pointer and pass it to the pointer form. The world matrix is cached in
// the record, and worldValid says whether ApplySceneObjectTransform may reuse it.
constexpr float HalfPi = 1.5707964f;

// Turns a bad index into null, which the pointer forms ignore. This is what lets a failed search
// result such as NoSceneObject be passed straight on to a ByIndex function.
SceneObject* RecordAt(std::int32_t index) {
  if (index < 0 || index >= SceneObjectCount) return nullptr;
  return &Application.sceneObjects[index];
}

// Yaw about Y that turns an object whose offset from the target is d.
float YawFromOffset(const gfx::Vector3& d) {
  // atan covers just half a turn, so the sign of d.x picks the half. An offset with x = 1, z = 1
  // gives pi/2 - pi/4 = pi/4; x = -1, z = 1 gives pi/4 - pi/2 = -pi/4.
  const double ratio = static_cast<double>(d.z) / static_cast<double>(d.x);
  if (d.x > 0.0f) return HalfPi - static_cast<float>(std::atan(ratio));
  return -static_cast<float>(std::atan(ratio)) - HalfPi;
}

// Each pointer is cleared after its release, so deleting the same record twice does not release a
// buffer twice.
void ReleaseBuffers(SceneObject* object) {
  if (object->shadowBuffer != nullptr) {
    object->shadowBuffer->Release();
    object->shadowBuffer = nullptr;
  }
  if (object->spareBuffer != nullptr) {
    object->spareBuffer->Release();
    object->spareBuffer = nullptr;
  }
}

// Position of an indexed vertex of level 0 through a matrix; false for an index that
// points past the vertex array.
bool IndexedPoint(const MeshObject* mesh, std::int32_t k, const gfx::Matrix* m,
                  gfx::Vector3* out) {
  const std::uint16_t i = mesh->indices[0][k];
  if (i >= mesh->vertexCount[0]) return false;
  const MeshVertex& v = mesh->vertices[0][i];
  // Row vector times matrix: the translation is in the fourth row.
  out->x = v.x * m->_11 + v.y * m->_21 + v.z * m->_31 + m->_41;
  out->y = v.x * m->_12 + v.y * m->_22 + v.z * m->_32 + m->_42;
  out->z = v.x * m->_13 + v.y * m->_23 + v.z * m->_33 + m->_43;
  return true;
}

bool HasLevelZeroIndices(const MeshObject* mesh) {
  return mesh != nullptr && mesh->indices[0] != nullptr && mesh->vertices[0] != nullptr &&
         mesh->indexCount[0] > 0;
}

// Turns NaN and values smaller than 1e-6 in size into a plain 0.
float CleanComponent(float value) {
  if (std::isnan(value) || std::fabs(static_cast<double>(value)) < 1e-6) return 0.0f;
  return value;
}

}  // namespace

std::int32_t FindMeshByName(char* meshFile) { return FindPoolEntryByName(meshFile); }

// Resets identity, placement and shadow flags but not the whole record; bounds, texture index,
// detail level and matrix keep what the slot held before. CreateSceneObject fills those
// afterwards.
SceneObject* InitSceneObject(SceneObject* object, std::int32_t poolIndex, const char* meshName,
                             std::int32_t) {
  if (object == nullptr) return nullptr;
  object->shadowExcluded = 0;
  object->meshIndex = poolIndex;
  object->rotation[0] = object->rotation[1] = object->rotation[2] = 0.0f;
  object->scale = gfx::Vector3{1.0f, 1.0f, 1.0f};
  object->position = gfx::Vector3{};
  if (meshName != nullptr) {
    std::strncpy(object->meshName, meshName, sizeof object->meshName - 1);
    // strncpy adds no terminator when the name fills the buffer, so the last byte is set by hand;
    // longer names are cut to 259 characters.
    object->meshName[sizeof object->meshName - 1] = '\0';
  } else {
    object->meshName[0] = '\0';
  }
  ShowSceneObject(object);
  object->inUse = 1;
  // -1 marks an untagged object, so searching for tag -1 finds the first untagged one.
  object->tag = -1;
  object->castsVolumeShadow = 0;
  object->castsPlanarShadow = 0;
  object->heightAboveGround = 0.0f;
  return object;
}

SceneObject* InitSceneObjectByIndex(std::int32_t index, std::int32_t poolIndex,
                                    const char* meshName, std::int32_t unused) {
  return InitSceneObject(RecordAt(index), poolIndex, meshName, unused);
}

std::int32_t SetSceneObjectTexture(SceneObject* object, char* textureName) {
  // An empty name returns before textureIndex is touched, so the earlier texture stays.
  if (object == nullptr || textureName == nullptr || textureName[0] == '\0') return 0;
  object->textureIndex = FindPoolEntryByName(textureName);
  std::strncpy(object->textureName, textureName, sizeof object->textureName - 1);
  object->textureName[sizeof object->textureName - 1] = '\0';
  // An index of MeshPoolSize or more means the name was not found. The index and the name are
  // stored even then, and 0 is returned.
  return object->textureIndex < MeshPoolSize ? 1 : 0;
}

std::int32_t SetSceneObjectTextureByIndex(std::int32_t index, char* textureName) {
  SceneObject* object = RecordAt(index);
  if (object == nullptr) return 0;
  return SetSceneObjectTexture(object, textureName);
}

// Returns the index of the new record, or NoSceneObject when the array is full, the mesh name is
// null or the mesh is not in the pool. Those checks come before the record is touched, so a failed
// call leaves it free.
std::int32_t CreateSceneObject(char* meshFile, char* textureName, float x, float y, float z,
                               float angleX, float angleY, float angleZ, float scale) {
  // Swaps the eighth character in the caller's own buffer: "texture1.jpg" becomes "texture2.jpg".
  // The length test keeps the write inside the string. This happens before the other checks, so
  // the name changes even if creation then fails.
  if (textureName != nullptr && Options.textureSet == 1 &&
      std::strncmp(textureName, "tex", 3) == 0 && std::strlen(textureName) >= 8)
    textureName[7] = '2';

  std::int32_t index = 0;
  while (index < SceneObjectCount && Application.sceneObjects[index].inUse != 0) ++index;
  if (index >= SceneObjectCount) return NoSceneObject;
  if (meshFile == nullptr) return NoSceneObject;

  const std::int32_t meshIndex = FindMeshByName(meshFile);
  if (meshIndex >= MeshPoolSize) return NoSceneObject;
  const MeshObject* mesh = Application.meshPool[meshIndex];

  SceneObject* object = InitSceneObjectByIndex(index, meshIndex, meshFile, 0);
  // An object without a texture name binds nothing.
  if (textureName == nullptr || textureName[0] == '\0') object->textureIndex = MeshPoolSize;
  SetSceneObjectTextureByIndex(index, textureName);

  object->inUse = 1;
  object->castsVolumeShadow = 0;
  object->castsPlanarShadow = 0;
  object->heightAboveGround = 0.0f;
  object->visible = 1;
  object->neverCull = 0;
  object->moved = 0;
  object->animated = 0;
  object->alphaBlend = 0;
  object->placementFlags = 1;
  object->shadowExcluded = 0;
  object->position = gfx::Vector3{x, y, z};
  object->rotation[0] = angleX;
  object->rotation[1] = angleY;
  object->rotation[2] = angleZ;
  object->scale = gfx::Vector3{scale, scale, scale};

  // The starting values also limit the result: the maximum never falls below 0 and the minimum
  // never exceeds 1000. An entry without level 0 vertices keeps them unchanged.
  gfx::Vector3 boxMin{1000.0f, 1000.0f, 1000.0f};
  gfx::Vector3 boxMax{0.0f, 0.0f, 0.0f};
  if (mesh != nullptr && mesh->vertices[0] != nullptr) {
    for (std::int32_t i = 0; i < mesh->vertexCount[0]; ++i) {
      const MeshVertex& v = mesh->vertices[0][i];
      if (v.x < boxMin.x) boxMin.x = v.x;
      if (v.x > boxMax.x) boxMax.x = v.x;
      // Vertices below y = 0 still widen the box in x and z but do not count towards its height: y
      // values -2, 1 and 3 give a range of 1 to 3.
      if (v.y >= 0.0f) {
        if (v.y < boxMin.y) boxMin.y = v.y;
        if (v.y > boxMax.y) boxMax.y = v.y;
      }
      if (v.z < boxMin.z) boxMin.z = v.z;
      if (v.z > boxMax.z) boxMax.z = v.z;
    }
  }
  object->boxMin = boxMin;
  object->boxMax = boxMax;
  object->unscaledBoxMin = boxMin;
  object->unscaledBoxMax = boxMax;

  // Both start at zero because the functions called next add to the centre and only ever raise the
  // radius.
  gfx::Vector3 centre{};
  float radius = 0.0f;
  ComputeMeshCentreAndRadius(&centre, &radius, meshIndex);
  const float half = ComputePointDistance(boxMin, boxMax) * 0.5f;
  // The radius is at least half the box diagonal, so a diagonal of 10 gives 5 or more.
  if (half > radius) radius = half;
  object->radius = radius;
  // With x and z at 0, the centre subtraction in ComposeWorld does not shift a newly created
  // object.
  object->centre = gfx::Vector3{0.0f, centre.y, 0.0f};
  // Must follow the unscaled boxes, radius and centre above, since it reads the boxes and
  // multiplies the other two in place.
  ScaleSceneObjectBoundsByIndex(index, scale);

  for (std::int32_t& slot : object->userSlots) slot = -1;

  if (mesh != nullptr && mesh->buffersBuilt > 0) object->renderType = RenderBuffers;
  SelectSceneObjectLod(object, 0);

  // The order matters: the hull is taken from the unscaled box, clearing worldValid forces a new
  // matrix, and the hull is then carried to world space by that matrix, which brings in the scale.
  // The middle step also sets the device's world transform.
  ComputeHullPoints(object);
  object->worldValid = 0;
  ApplySceneObjectTransform(object, 0);
  TransformHullPoints(object);

  // The pointer is overwritten without a release, so a record has to be given up through
  // DeleteSceneObject, which releases the buffer. The shadow pass creates a new one when first
  // needed.
  object->shadowBuffer = nullptr;
  object->shadowRefill = 0;
  object->uniformScale = scale;
  object->shadowAnchor = object->position;
  object->facesCamera = 0;
  object->shown = 1;
  return index;
}

// Returns the lowest matching index, so with duplicate tags the later objects are not reached.
std::int32_t FindSceneObjectByTag(std::int32_t tag) {
  for (std::int32_t i = 0; i < SceneObjectCount; ++i) {
    const SceneObject& object = Application.sceneObjects[i];
    if (object.inUse != 0 && object.tag == tag) return i;
  }
  return NoSceneObject;
}

std::int32_t FindSceneObjectByMeshName(const char* meshFile) {
  if (meshFile == nullptr) return NoSceneObject;
  for (std::int32_t i = 0; i < SceneObjectCount; ++i) {
    const SceneObject& object = Application.sceneObjects[i];
    // An exact, case-sensitive comparison with the name given at creation.
    // SwitchSceneObjectMeshVariant changes the mesh index but not this name, so a switched object
    // is still found under its old one.
    if (object.inUse != 0 && std::strcmp(object.meshName, meshFile) == 0) return i;
  }
  return NoSceneObject;
}

void ShowSceneObject(SceneObject* object) {
  if (object != nullptr) object->visible = 1;
}

void HideSceneObject(SceneObject* object) {
  if (object != nullptr) object->visible = 0;
}

void ShowSceneObjectByIndex(std::int32_t index) { ShowSceneObject(RecordAt(index)); }
void HideSceneObjectByIndex(std::int32_t index) { HideSceneObject(RecordAt(index)); }
void ShowSceneObjectByTag(std::int32_t tag) { ShowSceneObjectByIndex(FindSceneObjectByTag(tag)); }
void HideSceneObjectByTag(std::int32_t tag) { HideSceneObjectByIndex(FindSceneObjectByTag(tag)); }

void SetSceneObjectVisibleByTag(std::int32_t tag, std::int32_t flag) {
  if (flag != 0) {
    ShowSceneObjectByTag(tag);
  } else {
    HideSceneObjectByTag(tag);
  }
}

void SetSceneObjectShownByIndex(std::int32_t index, std::uint8_t value) {
  SceneObject* object = RecordAt(index);
  if (object == nullptr) return;
  // shown keeps the raw value, while visible is reduced to 0 or 1.
  object->shown = value;
  object->visible = value != 0 ? 1 : 0;
}

void SetSceneObjectPosition(SceneObject* object, float x, float y, float z) {
  if (object == nullptr) return;
  // The cached matrix holds the old position, so the next ApplySceneObjectTransform has to rebuild
  // it.
  object->worldValid = 0;
  object->position = gfx::Vector3{x, y, z};
}

void SetSceneObjectPositionByIndex(std::int32_t index, float x, float y, float z) {
  SetSceneObjectPosition(RecordAt(index), x, y, z);
}

// Stores the angles in radians and leaves worldValid alone; FaceSceneObjectToPoint clears it
// itself after calling this.
void SetSceneObjectRotation(SceneObject* object, float x, float y, float z) {
  if (object == nullptr) return;
  object->rotation[0] = x;
  object->rotation[1] = y;
  object->rotation[2] = z;
}

void SetSceneObjectRotationByIndex(std::int32_t index, float x, float y, float z) {
  SetSceneObjectRotation(RecordAt(index), x, y, z);
}

// Frees the slot for reuse and releases its buffers. The other fields keep their values, so
// readers must test inUse first. The result is 1 for any non-null record, even one already free.
std::int32_t DeleteSceneObject(SceneObject* object, std::int32_t) {
  if (object == nullptr) return 0;
  object->inUse = 0;
  object->shadowExcluded = 0;
  ReleaseBuffers(object);
  return 1;
}

std::int32_t DeleteSceneObjectByIndex(std::int32_t index, std::int32_t unused) {
  SceneObject* object = RecordAt(index);
  if (object == nullptr) return 0;
  return DeleteSceneObject(object, unused);
}

void PrependSceneRotation(gfx::Matrix* m, const float angles[3]) {
  const float ax = angles[0];
  const float ay = angles[1];
  const float az = angles[2];
  // A turn about Y alone, the second branch, needs one product instead of three, since the X and Z
  // matrices would be identity. With all angles zero, m is left as it is.
  if (ax != 0.0f || az != 0.0f) {
    gfx::Matrix rx, ry, rz;
    MakeRotationX(&rx, ax);
    MakeRotationY(&ry, ay);
    MakeRotationZ(&rz, az);
    // p * Rz * Rx * Ry * M: about Z first, then X, then Y, then the rest of M.
    gfxx::MatrixMultiply(m, &ry, m);
    gfxx::MatrixMultiply(m, &rx, m);
    gfxx::MatrixMultiply(m, &rz, m);
  } else if (ay != 0.0f) {
    gfx::Matrix ry;
    MakeRotationY(&ry, ay);
    gfxx::MatrixMultiply(m, &ry, m);
  }
}

namespace {

// Builds scale and translation first and puts the rotation in front, so a point is rotated, then
// scaled, then moved. A non-uniform scale therefore acts along the world axes: (2, 1, 1) stretches
// along world X whatever the yaw.
void ComposeWorld(SceneObject* object, bool subtractCentre, std::int32_t keepPivot,
                  gfx::Matrix* out) {
  gfx::Vector3 t = object->position;
  if (subtractCentre) {
    t.x -= object->centre.x;
    t.z -= object->centre.z;
  }
  // A non-zero keepPivot leaves y at the object's position; 0 lowers the object by its scaled
  // pivot height.
  if (keepPivot == 0) t.y -= object->pivotHeight * object->scale.y;
  gfx::Matrix m;
  gfxx::MatrixIdentity(&m);
  m._11 = object->scale.x;
  m._22 = object->scale.y;
  m._33 = object->scale.z;
  m._41 = t.x;
  m._42 = t.y;
  m._43 = t.z;
  PrependSceneRotation(&m, object->rotation);
  *out = m;
}

}  // namespace

// keepPivot and placement flag 0x08, which turns off the centre subtraction, take effect only when
// the matrix is rebuilt. While worldValid is 1, a call with a different keepPivot sets the cached
// matrix.
void ApplySceneObjectTransform(SceneObject* object, std::int32_t keepPivot) {
  if (object == nullptr) return;
  if (object->worldValid != 1) {
    ComposeWorld(object, (object->placementFlags & 0x08u) == 0, keepPivot, &object->world);
    object->worldValid = 1;
  }
  // Set on every call, cached or not, because the device holds one world transform and drawing
  // another object replaces it.
  if (Application.device != nullptr)
    Application.device->SetTransform(gfx::TransformType::World, &object->world);
}

void ApplySceneObjectTransformByIndex(std::int32_t index, std::int32_t keepPivot) {
  ApplySceneObjectTransform(RecordAt(index), keepPivot);
}

// Recomputes the matrix every time, with the centre subtracted whatever the placement flags say,
// and does not change worldValid. If that is 1, ApplySceneObjectTransform will use this matrix; if
// it is 0, it will overwrite it.
void BuildSceneObjectMatrix(SceneObject* object, std::int32_t keepPivot) {
  if (object == nullptr) return;
  ComposeWorld(object, true, keepPivot, &object->world);
}

void BuildSceneObjectMatrixByIndex(std::int32_t index, std::int32_t keepPivot) {
  BuildSceneObjectMatrix(RecordAt(index), keepPivot);
}

// The boxes are derived from their unscaled copies, but radius, centre and pivotHeight are
// multiplied in place. Two calls with 2 leave the boxes at twice their size and the radius at four
// times.
void ScaleSceneObjectBounds(SceneObject* object, float scale) {
  if (object == nullptr) return;
  object->boxMin = gfx::Vector3{object->unscaledBoxMin.x * scale, object->unscaledBoxMin.y * scale,
                                object->unscaledBoxMin.z * scale};
  object->boxMax = gfx::Vector3{object->unscaledBoxMax.x * scale, object->unscaledBoxMax.y * scale,
                                object->unscaledBoxMax.z * scale};
  object->radius *= scale;
  object->centre.x *= scale;
  object->centre.y *= scale;
  object->centre.z *= scale;
  object->pivotHeight *= scale;
}

void ScaleSceneObjectBoundsByIndex(std::int32_t index, float scale) {
  ScaleSceneObjectBounds(RecordAt(index), scale);
}

// The centre has to come first because the radius is measured from it. The caller passes both in
// as zero.
void ComputeMeshCentreAndRadius(gfx::Vector3* centre, float* radius, std::int32_t poolIndex) {
  gfx::Matrix identity;
  gfxx::MatrixIdentity(&identity);
  ComputeMeshCentre(&identity, centre, poolIndex);
  ComputeMeshRadius(&identity, centre, radius, poolIndex);
}

void ComputeMeshCentre(const gfx::Matrix* matrix, gfx::Vector3* centre, std::int32_t poolIndex) {
  if (matrix == nullptr || centre == nullptr) return;
  const MeshObject* mesh = GetPoolEntry(poolIndex);
  // The sum starts from the incoming value, so the caller clears centre beforehand.
  gfx::Vector3 sum = *centre;
  std::int32_t count = 0;
  if (HasLevelZeroIndices(mesh)) {
    count = mesh->indexCount[0];
    // Averages over indices, not vertices, so shared corners weigh more: with indices 0, 1, 2, 0,
    // 2, 3, vertices 0 and 2 count twice in a sum divided by 6.
    for (std::int32_t k = 0; k < count; ++k) {
      gfx::Vector3 p;
      if (!IndexedPoint(mesh, k, matrix, &p)) continue;
      sum.x += p.x;
      sum.y += p.y;
      sum.z += p.z;
    }
  }
  // No indices: 0 / 0, which the clean-up below turns into 0.
  const float n = static_cast<float>(count);
  centre->x = CleanComponent(sum.x / n);
  centre->y = CleanComponent(sum.y / n);
  centre->z = CleanComponent(sum.z / n);
}

void ComputeMeshRadius(const gfx::Matrix* matrix, const gfx::Vector3* centre, float* radius,
                       std::int32_t poolIndex) {
  if (matrix == nullptr || centre == nullptr || radius == nullptr) return;
  const MeshObject* mesh = GetPoolEntry(poolIndex);
  if (!HasLevelZeroIndices(mesh)) return;
  for (std::int32_t k = 0; k < mesh->indexCount[0]; ++k) {
    gfx::Vector3 p;
    if (!IndexedPoint(mesh, k, matrix, &p)) continue;
    const float d = ComputePointDistance(*centre, p);
    // Only raises the radius passed in, so it must hold a starting value; without indices it stays
    // unchanged.
    if (d > *radius) *radius = d;
  }
}

void SelectSceneObjectLod(SceneObject* object, std::int32_t level) {
  if (object == nullptr) return;
  // Types from RenderMembrane upwards keep their type and are held at level 0; replacing the type
  // here would lose how they are drawn.
  if (object->renderType >= RenderMembrane) {
    object->detailLevel = 0;
    return;
  }
  if (level == -1) {
    object->detailLevel = 0;
    object->renderType = RenderMesh;
    return;
  }
  if (level < 0) level = 0;
  if (level > 2) level = 2;
  const MeshObject* mesh = GetPoolEntry(object->meshIndex);
  // Falls back from the wanted level towards 0 until one has both buffers. Asking for 2 when just
  // level 0 is built gives 0; when none is built, the object is drawn as RenderMesh.
  for (std::int32_t n = level; n >= 0; --n) {
    if (mesh != nullptr && mesh->vertexBuffers[n] != nullptr && mesh->indexBuffers[n] != nullptr) {
      object->detailLevel = n;
      object->renderType = RenderBuffers;
      return;
    }
  }
  object->detailLevel = 0;
  object->renderType = RenderMesh;
}

void SelectAllSceneObjectLods(std::int32_t level) {
  for (SceneObject& object : Application.sceneObjects)
    if (object.inUse != 0) SelectSceneObjectLod(&object, level);
}

// A low frame rate forces level 1 at any distance: an object 400 away gets level 1 at 20 frames
// per second and level 0 at 60. Level 2 is chosen only with fog on and beyond 1500.
void SelectSceneObjectLodByDistance(SceneObject* object) {
  if (object == nullptr) return;
  const float d = ComputePointDistance(CameraEye, object->position);
  std::int32_t level;
  if (Options.fogMode != 2 && FogEnabled == 1 && d > 1500.0f) {
    level = 2;
  } else if (Application.framesPerSecond < 25.0f) {
    level = 1;
  } else {
    level = d > 500.0f ? 1 : 0;
  }
  SelectSceneObjectLod(object, level);
}

// Each group of three is a triangle with its tip at the middle of a side's top edge and its base
// on the bottom corners. A box from (0, 0, 0) to (4, 2, 6) gives (0, 2, 3), (0, 0, 0), (0, 0, 6)
// first. TransformHullPoints relies on the tips being at 0, 3, 6 and 9.
void ComputeHullPoints(SceneObject* object) {
  if (object == nullptr) return;
  const gfx::Vector3 lo = object->unscaledBoxMin;
  const gfx::Vector3 hi = object->unscaledBoxMax;
  const float midX = lo.x + (hi.x - lo.x) / 2.0f;
  const float midZ = lo.z + (hi.z - lo.z) / 2.0f;
  const gfx::Vector3 points[12] = {
      {lo.x, hi.y, midZ}, {lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z},  // x = min
      {midX, hi.y, hi.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},  // z = max
      {hi.x, hi.y, midZ}, {hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z},  // x = max
      {midX, hi.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z},  // z = min
  };
  for (int i = 0; i < 12; ++i) object->hullLocal[i] = points[i];
}

// Uses the stored world matrix, so that has to be up to date before the call.
void TransformHullPoints(SceneObject* object) {
  if (object == nullptr) return;
  for (int i = 0; i < 12; ++i) {
    TransformPoint(&object->hullWorld[i], &object->hullLocal[i], &object->world);
    // Every third point is a triangle's tip; a tip below the ground plane is lifted to y = 0,
    // while base corners stay where they are.
    if (i % 3 == 0 && object->hullWorld[i].y < 0.0f) object->hullWorld[i].y = 0.0f;
  }
}

// The object must not be null and slot must be 0 to 9; neither is checked here or in the getter.
// Slots hold -1 after creation.
std::int32_t SetSceneObjectUserSlot(SceneObject* object, std::int32_t slot, std::int32_t value) {
  object->userSlots[slot] = value;
  return value;
}

std::int32_t GetSceneObjectUserSlot(SceneObject* object, std::int32_t slot) {
  return object->userSlots[slot];
}

void FaceSceneObjectToPoint(SceneObject* object, const gfx::Vector3* point) {
  if (object == nullptr || point == nullptr) return;
  // The offset runs from the point to the object, the direction YawFromOffset expects.
  const gfx::Vector3 d{object->position.x - point->x, object->position.y - point->y,
                       object->position.z - point->z};
  // Any tilt about X or Z is reset to 0.
  SetSceneObjectRotation(object, 0.0f, YawFromOffset(d), 0.0f);
  object->worldValid = 0;
}

void FaceSceneObjectToCamera(SceneObject* object) { FaceSceneObjectToPoint(object, &CameraEye); }

void FaceSceneObjectToCameraByIndex(std::int32_t index) {
  FaceSceneObjectToCamera(RecordAt(index));
}

void FaceFlaggedSceneObjectsToCamera(std::int32_t flag) {
  if (flag == 0) return;
  // Each object turned here also loses its cached matrix, so it is rebuilt at its next transform.
  for (SceneObject& object : Application.sceneObjects) {
    if (object.inUse != 0 && object.visible != 0 && object.facesCamera != 0)
      FaceSceneObjectToPoint(&object, &CameraEye);
  }
}

void SnapSceneObjectToGround(SceneObject* object) {
  if (object == nullptr || object->inUse == 0) return;
  object->position.y = 0.0f;
  object->shadowAnchor = object->position;
}

void SnapSceneObjectToGroundByIndex(std::int32_t index) {
  SnapSceneObjectToGround(RecordAt(index));
}

// Does not test inUse itself: a freed record can still carry flag 0x10, and
// SnapSceneObjectToGround skips it.
void SnapFlaggedSceneObjectsToGround() {
  for (std::int32_t i = 0; i < SceneObjectCount; ++i)
    if ((Application.sceneObjects[i].placementFlags & 0x10u) != 0) SnapSceneObjectToGroundByIndex(i);
}

std::int32_t SwitchSceneObjectMeshVariant(char* meshFile, std::int32_t index) {
  SceneObject* object = RecordAt(index);
  if (meshFile == nullptr || object == nullptr) return 0;
  // Writes into the caller's buffer, so "statue_1.x" becomes "statue_2.x" even if the search then
  // fails. Names under eight characters are looked up unchanged.
  if (std::strlen(meshFile) >= 8) meshFile[7] = '2';
  const std::int32_t found = FindMeshByName(meshFile);
  if (found >= MeshPoolSize) return 0;
  object->variantSwitches += 1;
  // Counting from 0, the first two switches succeed. The third raises the count to 3, is taken
  // back to 2 and returns 0, as does each later one. A mesh that is not found returns earlier and
  // uses up no switch.
  if (object->variantSwitches >= 3) {
    object->variantSwitches -= 1;
    return 0;
  }
  object->meshIndex = found;
  return 1;
}
