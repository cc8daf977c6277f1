// Vertex-shader effects: five shader programs assembled at every device restore and
// the per-effect constants and draws of the scene objects that use them.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

struct SceneObject;

// A handle per render type (cells 2..11 used); 0 = no shader.
constexpr int ShaderTableSize = 12;
extern std::uint32_t ShaderTable[ShaderTableSize];

extern const std::uint32_t SingleStreamDeclaration[];
extern const std::uint32_t TwoStreamDeclaration[];

extern float ShaderConstantVector[4];  // (0, 0.5, 1, -1)
extern float ShaderHalfVector[4];      // (0.5, 0.5, 0.5, 0)
extern gfx::Matrix ViewProjection;
extern float ShaderTime;
extern std::int32_t FishFrameA;
extern std::int32_t FishFrameB;
extern float FishTime;
extern float FishPeriod;
extern float FishWeight;
extern float AnimationTimeStep;

// 1 when every shader file was handled, 0 at the first missing one.
std::int32_t LoadVertexShaders();
void DeleteVertexShaders();
std::int32_t ReloadVertexShaders();
// kind 0: vertex shader, 1: pixel shader. Names containing ".vso" are read as tokens.
os::Result LoadShaderFile(const char* file, const std::uint32_t* declaration,
                          std::uint32_t usage, std::int32_t kind, std::uint32_t* handle);
// Assembles a text shader; only a missing file is reported to the caller.
os::Result AssembleVertexShader(const char* file, const std::uint32_t* declaration,
                                std::uint32_t usage, std::int32_t kind, std::uint32_t* handle);
// The transpose of the matrix into four registers from `first`.
void SetShaderMatrix(gfx::Device* device, std::int32_t first, const gfx::Matrix* matrix);

void DrawShadedObject(SceneObject* object);
void PrepareShaderFrame();
void SetMembraneConstants(SceneObject* object);
void SetStandConstants(SceneObject* object);
void SetHaloConstants(SceneObject* object);
void SetMorphConstants(SceneObject* object);
void SetFishConstants(SceneObject* object);
void BindMembraneTexture(SceneObject* object);
void DrawHaloBasePass(SceneObject* object);

void AdvanceShaderTime();
void AdvanceMorphAnimations();
void AdvanceFishAnimation();
