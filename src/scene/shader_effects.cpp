// Vertex-shader effects: loading the five shader programs with the device, and the
// constants, streams and draws of the objects drawn with them.
#include "scene/shader_effects.h"

#include <cstring>
#include <vector>

#include "app/game_app.h"
#include "app/util.h"
#include "media/mesh_object.h"
#include "platform/gfxx/gfxx.h"
#include "platform/os/os.h"
#include "scene/blend_lights.h"
#include "scene/camera.h"
#include "scene/scene_object.h"
#include "scene/scene_renderer.h"
#include "scene/shadow_volume.h"
#include "scene/vertex_frames.h"

// Loads the vertex programs into ShaderTable, indexed by render type, and draws objects with them.
// DrawShadedObject is the centre: it uploads the constants for the object's type, selects the
// program, binds one or two vertex streams and draws, and membrane and halo objects get a further
// step afterwards. A zero handle means the type is not drawn. PrepareShaderFrame has to run before
// stand objects, which share its ViewProjection, while the other types multiply their own
// matrices. The advance functions move the clocks and blend weights that the constants later pick
// up, so AnimationTimeStep must be set before them.
std::uint32_t ShaderTable[ShaderTableSize];

// Three floats, three floats and two floats go to registers 0 to 2. The order has to match the
// start of MeshVertex, whose size is the stride given for the stream.
const std::uint32_t SingleStreamDeclaration[] = {
    gfx::DeclStream(0),
    gfx::DeclReg(0, gfx::DeclFloat3),
    gfx::DeclReg(1, gfx::DeclFloat3),
    gfx::DeclReg(2, gfx::DeclFloat2),
    gfx::DeclEnd(),
};

// The second stream repeats the layout of the first in registers 3 to 5, giving the program the
// same vertex at two animation frames.
const std::uint32_t TwoStreamDeclaration[] = {
    gfx::DeclStream(0),
    gfx::DeclReg(0, gfx::DeclFloat3),
    gfx::DeclReg(1, gfx::DeclFloat3),
    gfx::DeclReg(2, gfx::DeclFloat2),
    gfx::DeclStream(1),
    gfx::DeclReg(3, gfx::DeclFloat3),
    gfx::DeclReg(4, gfx::DeclFloat3),
    gfx::DeclReg(5, gfx::DeclFloat2),
    gfx::DeclEnd(),
};

float ShaderConstantVector[4] = {0.0f, 0.5f, 1.0f, -1.0f};
float ShaderHalfVector[4] = {0.5f, 0.5f, 0.5f, 0.0f};
gfx::Matrix ViewProjection;
float ShaderTime = 0.0f;
// Pool entries of the two fish shapes. They must start out different, because AdvanceFishAnimation
// flips both together and so keeps them apart.
std::int32_t FishFrameA = 0;
std::int32_t FishFrameB = 1;
float FishTime = 0.0f;
float FishPeriod = 0.5f;
float FishWeight = 0.0f;
float AnimationTimeStep = 0.0f;

namespace {

struct ShaderFile {
  RenderType type;
  const char* file;
  const std::uint32_t* declaration;
};

// The type is the index into ShaderTable, and the declaration must agree with the number of
// streams DrawShadedObject binds for that type.
constexpr ShaderFile ShaderFiles[] = {
    {RenderMembrane, "shader\\membrane.nvv", SingleStreamDeclaration},
    {RenderStand, "shader\\stand.nvv", SingleStreamDeclaration},
    {RenderHalo, "shader\\halo1.nvv", SingleStreamDeclaration},
    {RenderMorph, "shader\\morph.nvv", TwoStreamDeclaration},
    {RenderFish, "shader\\fishm.nvv", TwoStreamDeclaration},
};

// A morph step this small would take forever to catch up; one call moves this many
// frames at most.
constexpr int MaxFrameStepsPerCall = 1000;

// The sign carries the direction: AdvanceShaderTime flips it at either end, so the time swings
// back and forth.
float ShaderTimeStep = 0.001f;

gfx::Device* Dev() { return Application.device; }

void SetConstant(std::uint32_t reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  Dev()->SetVertexShaderConstant(reg, v, 1);
}

void SetConstant(std::uint32_t reg, const float* v) { Dev()->SetVertexShaderConstant(reg, v, 1); }

void SetColourConstant(std::uint32_t reg, const gfx::ColorValue& c) {
  SetConstant(reg, c.r, c.g, c.b, c.a);
}

void SetWorldViewProjection(const SceneObject* object) {
  gfx::Matrix worldView, wvp;
  gfxx::MatrixMultiply(&worldView, &object->world, &Application.viewMatrix);
  gfxx::MatrixMultiply(&wvp, &worldView, &Application.projectionMatrix);
  SetShaderMatrix(Dev(), 0, &wvp);
}

// The inverse world (identity when the world is singular).
gfx::Matrix InverseWorld(const SceneObject* object) {
  // A null result is how the library reports a matrix without an inverse, such as one with a zero
  // scale.
  gfx::Matrix inverse;
  if (gfxx::MatrixInverse(&inverse, nullptr, &object->world) == nullptr) {
    gfxx::MatrixIdentity(&inverse);
  }
  return inverse;
}

// The direction towards the sun in the object's space.
void SetSunConstant(std::uint32_t reg, const gfx::Matrix& inverseWorld) {
  gfx::Vector3 s;
  // Transforming as a normal ignores the translation row, as a direction must. Any scale in the
  // world matrix changes the length, hence the normalising, and the sign is turned because a
  // light's direction points away from it: (0, -1, 0) under an identity world becomes (0, 1, 0).
  gfxx::Vec3TransformNormal(&s, &SceneLights[0].direction, &inverseWorld);
  gfxx::Vec3Normalize(&s, &s);
  SetConstant(reg, -s.x, -s.y, -s.z, 0.0f);
}

void SetEyeConstant(std::uint32_t reg) {
  SetConstant(reg, CameraEye.x, CameraEye.y, CameraEye.z, 1.0f);
}

void SetFogConstant() {
  SetConstant(23, ShaderFogStart, ShaderFogEnd, ShaderFogRange, 0.5f);
}

void SetBlend(BlendMode mode) { SetBlendMode(Dev(), &Application.caps, mode); }

// Null when the entry is absent or has no textures; callers pass that straight to SetTexture,
// which then clears the stage.
gfx::Texture* FirstTextureOf(std::int32_t poolIndex) {
  MeshObject* entry = GetPoolEntry(poolIndex);
  if (entry == nullptr || entry->textures == nullptr || entry->materialCount == 0) {
    return nullptr;
  }
  return entry->textures[0];
}

// Shader draws change blend mode and textures without telling DrawQueuedObjects. The value -1
// makes its next comparisons fail, so it sets the state again instead of trusting an outdated
// cache.
void ForgetSceneCaches() {
  LastSceneBlendMode = -1;
  LastSceneTextureIndex = -1;
}

// The vertex-frame slot a morphing object plays, or -1.
std::int32_t MorphSlot(const SceneObject* object) {
  const std::int32_t a = object->currentAnimation;
  return a >= 0 && a < VertexFrameSlots ? a : -1;
}

// Checks the array bound, not how many frames are loaded; the null tests on the frame buffers
// cover the rest.
bool ValidFrame(std::int32_t frame) { return frame >= 0 && frame < VertexFrameMax; }

// Streams and indices set: the draw of a triangle list, counted either way.
void DrawCounted(gfx::IndexBuffer* indices, std::int32_t vertexCount, std::int32_t indexCount,
                 bool streamsSet) {
  gfx::Device* device = Dev();
  // Counted before the checks, so the statistics include objects whose buffers are missing.
  // Leftover indices are dropped: 10 indices give 3 triangles.
  Application.objectsDrawn += 1;
  const std::int32_t triangles = indexCount > 0 ? indexCount / 3 : 0;
  Application.polygonsDrawn += static_cast<std::uint32_t>(triangles);
  if (indices == nullptr || !streamsSet || triangles == 0 || vertexCount <= 0) return;
  device->SetIndices(indices, 0);
  device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0,
                               static_cast<std::uint32_t>(vertexCount), 0,
                               static_cast<std::uint32_t>(triangles));
}

// The object's own mesh at its detail level, from stream 0.
void DrawMeshPart(const SceneObject* object) {
  MeshObject* entry = GetPoolEntry(object->meshIndex);
  // An invalid level is not replaced by 0 as in DrawSceneObject; the object is counted and nothing
  // is drawn.
  const std::int32_t level = object->detailLevel;
  if (entry == nullptr || level < 0 || level >= MeshDetailLevels) {
    Application.objectsDrawn += 1;
    return;
  }
  const bool streamSet = entry->vertexBuffers[level] != nullptr;
  if (streamSet) Dev()->SetStreamSource(0, entry->vertexBuffers[level], sizeof(MeshVertex));
  DrawCounted(entry->indexBuffers[level], entry->vertexCount[level], entry->indexCount[level],
              streamSet);
}

}  // namespace

std::int32_t LoadVertexShaders() {
  // Handles are zeroed without being deleted, so programs still loaded must go through
  // DeleteVertexShaders first.
  for (int type = RenderMembrane; type < ShaderTableSize; ++type) ShaderTable[type] = 0;
  for (const ShaderFile& row : ShaderFiles) {
    // The first failure ends the loading and leaves the later types at 0, which keeps their
    // objects from being drawn.
    if (LoadShaderFile(row.file, row.declaration, 0, 0, &ShaderTable[row.type]) < 0) return 0;
  }
  return 1;
}

void DeleteVertexShaders() {
  for (std::uint32_t& handle : ShaderTable) {
    // Handles belong to the device, so this has to run while it still exists; without one they are
    // simply forgotten.
    if (handle != 0 && Dev() != nullptr) Dev()->DeleteVertexShader(handle);
    handle = 0;
  }
}

std::int32_t ReloadVertexShaders() {
  // Deleting must come first, since loading overwrites the handles that are needed for it.
  DeleteVertexShaders();
  return LoadVertexShaders();
}

os::Result LoadShaderFile(const char* file, const std::uint32_t* declaration,
                          std::uint32_t usage, std::int32_t kind, std::uint32_t* handle) {
  // The name decides the route: ".vso" anywhere in the path means ready tokens, anything else is
  // source text to assemble.
  if (std::strstr(file, ".vso") == nullptr) {
    return AssembleVertexShader(file, declaration, usage, kind, handle);
  }
  // Precompiled tokens.
  std::uint32_t size = 0;
  os::MemBlock* block = ReadFileToMemory(file, &size);
  if (block == nullptr) {
    WriteDebugMessageArg("Could not find Shader", file);
    return os::kFail;
  }
  // Rounded up to whole words plus one zero word: 10 bytes give 3 + 1 = 4 words. The copy also
  // gives the device aligned memory that outlives the file block.
  std::vector<std::uint32_t> tokens((size + 3) / 4 + 1, 0);
  std::memcpy(tokens.data(), os::Lock(block), size);
  os::Unlock(block);
  os::Free(block);
  gfx::Device* device = Dev();
  os::Result r = os::kFail;
  if (device != nullptr) {
    // Kind 0 creates a vertex shader, and other values a pixel shader, which takes neither
    // declaration nor usage.
    r = kind == 0 ? device->CreateVertexShader(declaration, tokens.data(), handle, usage)
                  : device->CreatePixelShader(tokens.data(), handle);
  }
  if (os::Failed(r)) {
    WriteDebugMessageArg("Failed to create shader", file);
    return os::kFail;
  }
  return os::kOk;
}

os::Result AssembleVertexShader(const char* file, const std::uint32_t* declaration,
                                std::uint32_t usage, std::int32_t, std::uint32_t* handle) {
  // On success the file stays locked in the LockedFile globals, so every path after this point
  // runs down to the release at the end.
  if (!ReadFileLocked(file)) {
    WriteDebugMessageArg("Could not find Shader", file);
    return os::kFail;
  }
  // The last byte of the file is left out of the text.
  const std::size_t length = LockedFileSize > 0 ? static_cast<std::size_t>(LockedFileSize) - 1 : 0;
  gfxx::Buffer* compiled = nullptr;
  gfxx::Buffer* errors = nullptr;
  const os::Result assembled =
      gfxx::AssembleVertexShader(LockedFileData, length, 0, nullptr, &compiled, &errors);
  // Failures are logged and the function carries on to the clean-up. A program that does not
  // assemble leaves the caller's handle unchanged.
  if (os::Failed(assembled) || compiled == nullptr) {
    WriteDebugMessageArg("Failed to assemble Shader", file);
  } else {
    gfx::Device* device = Dev();
    const auto* tokens = static_cast<const std::uint32_t*>(compiled->GetBufferPointer());
    if (device == nullptr ||
        os::Failed(device->CreateVertexShader(declaration, tokens, handle, usage))) {
      WriteDebugMessageArg("Failed to create Shader", file);
    }
  }
  // The tokens point into this buffer, so it can be released no earlier than after the shader is
  // created. Either buffer may be null.
  if (compiled != nullptr) compiled->Release();
  if (errors != nullptr) errors->Release();
  os::Unlock(LockedFileHandle);
  os::Free(LockedFileHandle);
  LockedFileHandle = nullptr;
  LockedFileData = nullptr;
  return os::kOk;
}

// Fills four registers from first on. Transposing puts one matrix column in each register, so four
// dot products with a row vector give the transformed point.
void SetShaderMatrix(gfx::Device* device, std::int32_t first, const gfx::Matrix* matrix) {
  gfx::Matrix transposed;
  gfxx::MatrixTranspose(&transposed, matrix);
  device->SetVertexShaderConstant(static_cast<std::uint32_t>(first), &transposed, 4);
}

void PrepareShaderFrame() {
  gfxx::MatrixMultiply(&ViewProjection, &Application.viewMatrix, &Application.projectionMatrix);
  ChooseShaderLights();
}

void SetMembraneConstants(SceneObject* object) {
  const gfx::Matrix inverse = InverseWorld(object);
  SetWorldViewProjection(object);
  SetSunConstant(4, inverse);
  // Sent without transposing, so registers 5 to 8 hold the rows of the inverse. Dot products with
  // them multiply by its transpose, the usual matrix for normals.
  Dev()->SetVertexShaderConstant(5, &inverse, 4);
  SetConstant(9, ShaderConstantVector);
  SetEyeConstant(10);
  SetShaderMatrix(Dev(), 11, &object->world);
  SetConstant(20, ShaderTime, 0.0f, 0.0f, 0.0f);
  gfx::Texture* texture = FirstTextureOf(0);
  Dev()->SetTexture(0, texture);
  Dev()->SetTexture(1, texture);
  // This bypasses LastSceneBlendMode, which is why BindMembraneTexture resets the caches after the
  // draw.
  SetBlend(BlendAdditive);
}

void SetStandConstants(SceneObject* object) {
  gfx::Matrix wvp;
  gfxx::MatrixMultiply(&wvp, &object->world, &ViewProjection);
  SetShaderMatrix(Dev(), 0, &wvp);
  SetConstant(4, ShaderConstantVector);
  SetConstant(5, ShaderHalfVector);
  SetSunConstant(6, InverseWorld(object));
  SetColourConstant(7, SceneLights[0].diffuse);
  for (int i = 0; i < 3; ++i) {
    std::int32_t light = ShaderLights[i];
    // Light 0 doubles as the stand-by for an invalid choice. It is the sun, already sent in
    // registers 6 and 7, so its factor is set to 0 below.
    if (light < 0 || light >= SceneLightCount) light = 0;
    const gfx::Light& l = SceneLights[light];
    // Each light takes three registers: i = 0 starts at 8 and i = 2 at 14, so the block ends at
    // 16.
    const std::uint32_t base = static_cast<std::uint32_t>(8 + 3 * i);
    SetConstant(base, l.position.x, l.position.y, l.position.z, 1.0f);
    SetColourConstant(base + 1, l.diffuse);
    float* attenuation = ShaderLightAttenuation[i];
    if (light == 0 || LightUsed[light] == 0) {
      attenuation[1] = 0.0f;
    } else {
      attenuation[1] = 1.0f;
      // The inverse range is stored, for example 0.02 for a range of 50; a range of zero gives 0
      // rather than a division by zero.
      attenuation[3] = l.range > 0.0f ? 1.0f / l.range : 0.0f;
    }
    SetConstant(base + 2, attenuation);
  }
  SetFogConstant();
  SetShaderMatrix(Dev(), 27, &object->world);
}

void SetHaloConstants(SceneObject* object) {
  const gfx::Matrix inverse = InverseWorld(object);
  SetWorldViewProjection(object);
  SetSunConstant(4, inverse);
  Dev()->SetVertexShaderConstant(5, &inverse, 4);
  SetConstant(9, 0.0f, 0.2f, 1.0f, 30.0f);
  SetEyeConstant(10);
  SetShaderMatrix(Dev(), 11, &object->world);
  SetConstant(15, 13.0f, 0.0f, 0.0f, 0.0f);
  SetConstant(16, 0.0f, 0.5f, 0.0f, 0.0f);
  SetConstant(30, 1.0f, 0.0f, -1.0f, 0.0f);
  SetBlend(BlendAdditive);
  Dev()->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
  // The glow is drawn before the base pass, and writing its depth could hide the mesh that
  // DrawHaloBasePass draws next.
  Dev()->SetRenderState(gfx::RenderState::ZWriteEnable, 0);
}

void SetMorphConstants(SceneObject* object) {
  SetWorldViewProjection(object);
  SetSunConstant(4, InverseWorld(object));
  SetConstant(5, 1.0f, 1.0f, 1.0f, 0.0f);
  SetConstant(6, 0.917f, 0.917f, 0.917f, 0.917f);
  SetConstant(7, 0.0f, 0.0f, 0.0f, 0.0f);
  const std::int32_t a = MorphSlot(object);
  // The weight belongs to the current frame in stream 0 and the remainder to the next frame in
  // stream 1: 0.25 is sent as 0.25 and 0.75. Without a valid slot the first stream counts fully.
  const float w = a >= 0 ? object->morphWeight[a] : 1.0f;
  SetConstant(8, w, 1.0f - w, 0.0f, 0.0f);
}

void SetFishConstants(SceneObject* object) {
  SetWorldViewProjection(object);
  SetConstant(4, ShaderConstantVector);
  SetConstant(5, ShaderHalfVector);
  SetSunConstant(6, InverseWorld(object));
  SetColourConstant(7, SceneLights[0].diffuse);
  SetFogConstant();
  SetShaderMatrix(Dev(), 27, &object->world);
  SetConstant(31, FishWeight, 1.0f - FishWeight, 0.0f, 0.0f);
}

void BindMembraneTexture(SceneObject*) {
  Dev()->SetTexture(1, FirstTextureOf(0));
  ForgetSceneCaches();
}

void DrawHaloBasePass(SceneObject* object) {
  gfx::Device* device = Dev();
  device->SetTextureStageState(1, gfx::StageState::TexCoordIndex, 0);
  // A vertex format in place of a handle switches back to the fixed pipeline, so this pass relies
  // on the world transform DrawQueuedObjects gave the device.
  device->SetVertexShader(MeshVertexFvf);
  device->SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
  device->SetRenderState(gfx::RenderState::ZWriteEnable, 1);
  DrawMeshPart(object);
  ForgetSceneCaches();
}

void DrawShadedObject(SceneObject* object) {
  gfx::Device* device = Dev();
  const std::int32_t type = object->renderType;
  // The range test comes first because the type indexes ShaderTable.
  if (device == nullptr || type < 0 || type >= ShaderTableSize || ShaderTable[type] == 0) return;

  switch (type) {
    case RenderMembrane: SetMembraneConstants(object); break;
    case RenderHalo: SetHaloConstants(object); break;
    case RenderMorph: SetMorphConstants(object); break;
    case RenderFish: SetFishConstants(object); break;
    default: SetStandConstants(object); break;
  }
  device->SetTextureStageState(1, gfx::StageState::TexCoordIndex, 1);
  if (type == RenderHalo) device->SetTextureStageState(0, gfx::StageState::TexCoordIndex, 0);
  if (os::Failed(device->SetVertexShader(ShaderTable[type]))) return;

  if (type == RenderFish) {
    MeshObject* a = GetPoolEntry(FishFrameA);
    MeshObject* b = GetPoolEntry(FishFrameB);
    // Indices and counts come from entry 0 whichever frame is in stream 0, so both shapes must
    // share one vertex order.
    MeshObject* shape = GetPoolEntry(0);
    const bool streamsSet = a != nullptr && b != nullptr && a->vertexBuffers[0] != nullptr &&
                            b->vertexBuffers[0] != nullptr;
    if (streamsSet) {
      device->SetStreamSource(0, a->vertexBuffers[0], sizeof(MeshVertex));
      device->SetStreamSource(1, b->vertexBuffers[0], sizeof(MeshVertex));
    }
    if (shape != nullptr) {
      DrawCounted(shape->indexBuffers[0], shape->vertexCount[0], shape->indexCount[0],
                  streamsSet);
    }
  } else if (type == RenderMorph) {
    MeshObject* entry = GetPoolEntry(object->meshIndex);
    const std::int32_t a = MorphSlot(object);
    const std::int32_t frame = a >= 0 ? object->frame[a] : -1;
    const std::int32_t next = a >= 0 ? object->nextFrame[a] : -1;
    // The frames must cover every vertex of the mesh they are drawn with.
    const bool fits =
        a >= 0 && entry != nullptr && VertexFrameCapacity[a] >= entry->vertexCount[0];
    // The shadow is built from the current frame alone, not the blended shape. It needs
    // ShadowLightPosition and the volume reset that DrawSceneObject did before this call.
    if (fits && ValidFrame(frame) && object->castsVolumeShadow &&
        Application.shadowVolume != nullptr && VertexFrameMemory[frame][a] != nullptr) {
      Application.shadowVolume->BuildFromPart(object->meshIndex, 0, VertexFrameMemory[frame][a],
                                              ShadowLightPosition);
    }
    // If either frame is missing the streams are not bound, and DrawCounted counts the object
    // without drawing it.
    const bool streamsSet = fits && ValidFrame(frame) && ValidFrame(next) &&
                            VertexFrameBuffers[frame][a] != nullptr &&
                            VertexFrameBuffers[next][a] != nullptr;
    if (streamsSet) {
      device->SetStreamSource(0, VertexFrameBuffers[frame][a], sizeof(MeshVertex));
      device->SetStreamSource(1, VertexFrameBuffers[next][a], sizeof(MeshVertex));
    }
    if (entry != nullptr) {
      DrawCounted(entry->indexBuffers[0], entry->vertexCount[0], entry->indexCount[0],
                  streamsSet);
    } else {
      Application.objectsDrawn += 1;
    }
  } else {
    DrawMeshPart(object);
  }

  if (type == RenderMembrane) BindMembraneTexture(object);
  if (type == RenderHalo) DrawHaloBasePass(object);
  // Puts back the coordinate set of stage 1, which was switched for the shader draw, so later
  // fixed-pipeline draws read set 0.
  device->SetTextureStageState(1, gfx::StageState::TexCoordIndex, 0);
}

void AdvanceShaderTime() {
  ShaderTime += ShaderTimeStep;
  // The step changes after the limit is crossed, so the time overshoots slightly before turning.
  // It moves per call, not by elapsed time.
  if (ShaderTime > 1.0f) ShaderTimeStep = -0.001f;
  if (ShaderTime < 0.0f) ShaderTimeStep = 0.001f;
  AdvanceMorphAnimations();
}

void AdvanceMorphAnimations() {
  for (SceneObject& o : Application.sceneObjects) {
    if (!o.inUse || !o.animated) continue;
    const std::int32_t a = MorphSlot(&o);
    if (a < 0) continue;
    const std::int32_t n = VertexFrameCount[a];
    if (n <= 0 || n > VertexFrameMax) continue;
    // Both frame numbers index the duration and buffer tables, so an object with either out of
    // range is left as it is.
    if (o.frame[a] < 0 || o.frame[a] >= n || o.nextFrame[a] < 0 || o.nextFrame[a] >= n) continue;
    if (VertexFrameDurations[o.frame[a]][a] <= 0) continue;
    o.frameTime[a] += AnimationTimeStep;
    // Reads o.frame at the time of the call, so the length follows the frame as the loop below
    // advances.
    auto length = [&] {
      return static_cast<float>(VertexFrameDurations[o.frame[a]][a]) * o.timeScale[a];
    };
    for (int step = 0; step < MaxFrameStepsPerCall; ++step) {
      const float d = length();
      // With frames of length 100 and a time of 250, two steps leave 50 and the weight becomes 1 -
      // 50/100 = 0.5. The negated test also ends the loop on a length that is zero, negative or
      // not a number.
      if (!(d > 0.0f && d < o.frameTime[a])) break;
      o.frameTime[a] -= d;
      // The two frame numbers wrap separately, which keeps the next frame ahead by the same
      // distance across the end of the cycle.
      if (++o.frame[a] >= n) o.frame[a] = 0;
      if (++o.nextFrame[a] >= n) o.nextFrame[a] = 0;
    }
    const float d = length();
    if (d > 0.0f) o.morphWeight[a] = 1.0f - o.frameTime[a] / d;
  }
}

void AdvanceFishAnimation() {
  FishTime += AnimationTimeStep;
  // A period of zero would make the loop endless and the division below meaningless.
  if (FishPeriod > 0.0f) {
    while (FishTime > FishPeriod) {
      FishTime -= FishPeriod;
      // Both flip at once, so the shape just reached becomes stream 0. With a period of 0.5, a
      // time of 1.2 flips twice, leaves 0.2 and gives a weight of 0.6.
      FishFrameA = FishFrameA == 0 ? 1 : 0;
      FishFrameB = FishFrameB == 0 ? 1 : 0;
    }
    FishWeight = 1.0f - FishTime / FishPeriod;
  }
}
