// Blend modes, the scene lights (the sun in slot 0), the light choice of the
// shader lighting mode, and linear fog.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

enum BlendMode : std::int32_t {
  BlendOff = 0,
  BlendAlpha = 1,
  BlendAdditive = 2,
};

constexpr std::int32_t SceneLightCount = 50;  // also "no free slot"
constexpr std::uint32_t SceneFogColour = 0x526BA5;

extern BlendMode CurrentBlendMode;

extern gfx::Light SceneLights[SceneLightCount];
extern std::int32_t LightUsed[SceneLightCount];
extern std::int32_t LightActive[SceneLightCount];
extern std::int32_t SunSweepUp;

extern std::uint8_t ShaderLightingOn;
extern std::int32_t RegisteredShaderLights[3];  // 0 = empty
extern std::int32_t ShaderLights[3];
extern float ShaderLightAttenuation[3][4];
extern float ShaderFogStart;
extern float ShaderFogEnd;
extern float ShaderFogRange;
extern std::uint32_t ShaderFogColour;

extern std::int32_t FogEnabled;
extern std::uint32_t FogColour;
extern float FogStart;
extern float FogEnd;
extern float FogDensity;
extern std::int32_t FogMode;  // gfx::FogMode value
extern std::int32_t UseTableFog;
extern std::int32_t DeviceHasWFog;
extern std::int32_t DeviceHasRangeFog;
extern float FogNear;  // 1
extern float FogFar;   // 2000

// Touches the device only when the mode differs from the last one set.
void SetBlendMode(gfx::Device* device, const gfx::Caps* caps, BlendMode mode);
// Resets the light table to the sun alone and sets the lighting states.
void InitSceneLights();
// Slot 1..49 of a new point light 5 units above the point, or 50 when full.
std::int32_t AddLight(float x, float y, float z, float range);
void RemoveLight(std::int32_t slot);
void SweepSunDirection();
void RegisterShaderLight(std::int32_t slot);
void ChooseShaderLights();
void EnableShaderLighting();
void DisableShaderLighting();
void SetupFog();
void ToggleFog();
void ApplyFog();
