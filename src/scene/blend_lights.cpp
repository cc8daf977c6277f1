/*
 * Keeps the blend mode, the light table and the fog settings in globals and passes them to the
 * device as render states and lights. AddLight and RemoveLight edit the table in both lighting
 * modes; ShaderLightingOn decides whether a new light goes to the device or into the candidates
 * from which ChooseShaderLights fills its three places. For fog, SetupFog computes the values and
 * ApplyFog sends them. Without a device the light table still changes, but nothing is sent.
 */
#include "scene/blend_lights.h"

#include <cstring>

#include "app/game_app.h"
#include "app/options_record.h"

BlendMode CurrentBlendMode = BlendOff;

gfx::Light SceneLights[SceneLightCount];
// Marks slots AddLight must not hand out; the sun sweep and the shader light choice test
// LightActive instead.
std::int32_t LightUsed[SceneLightCount];
std::int32_t LightActive[SceneLightCount];
std::int32_t SunSweepUp = 0;

std::uint8_t ShaderLightingOn = 0;
// Slot numbers of the candidates. 0 can mean empty because slot 0 is the sun and AddLight
// registers slots from 1 up.
std::int32_t RegisteredShaderLights[3];
std::int32_t ShaderLights[3];
float ShaderLightAttenuation[3][4];
float ShaderFogStart = 0;
float ShaderFogEnd = 0;
float ShaderFogRange = 0;
std::uint32_t ShaderFogColour = 0;

std::int32_t FogEnabled = 0;
std::uint32_t FogColour = 0;
float FogStart = 0;
float FogEnd = 0;
float FogDensity = 0;
std::int32_t FogMode = 0;
std::int32_t UseTableFog = 0;
std::int32_t DeviceHasWFog = 0;
std::int32_t DeviceHasRangeFog = 0;
float FogNear = 1.0f;
float FogFar = 2000.0f;

namespace {

using gfx::RenderState;

void SetState(RenderState state, std::uint32_t value) {
  if (Application.device != nullptr) Application.device->SetRenderState(state, value);
}

gfx::ColorValue Grey(float v) { return gfx::ColorValue{v, v, v, v}; }

}  // namespace

// Blend states changed past this function leave CurrentBlendMode out of step with the device, and
// the next call for the remembered mode then returns without setting anything.
void SetBlendMode(gfx::Device* device, const gfx::Caps* caps, BlendMode mode) {
  if (mode == CurrentBlendMode) return;
  CurrentBlendMode = mode;
  if (device == nullptr) return;
  switch (mode) {
    case BlendAlpha:
      device->SetRenderState(RenderState::AlphaBlendEnable, 1);
      device->SetRenderState(RenderState::SrcBlend, gfx::BlendSrcAlpha);
      device->SetRenderState(RenderState::DestBlend, gfx::BlendInvSrcAlpha);
      // Pixels with alpha below 8 of 255 are dropped before they can write depth, provided the
      // device supports this comparison.
      if (caps != nullptr && (caps->alphaCmpCaps & gfx::CmpCapsGreaterEqual) != 0) {
        device->SetRenderState(RenderState::AlphaTestEnable, 1);
        device->SetRenderState(RenderState::AlphaRef, 8);
        device->SetRenderState(RenderState::AlphaFunc, gfx::CmpGreaterEqual);
      }
      break;
    case BlendAdditive:
      device->SetRenderState(RenderState::AlphaBlendEnable, 1);
      device->SetRenderState(RenderState::SrcBlend, gfx::BlendOne);
      device->SetRenderState(RenderState::DestBlend, gfx::BlendOne);
      break;
    default:
      device->SetRenderState(RenderState::AlphaTestEnable, 0);
      device->SetRenderState(RenderState::AlphaBlendEnable, 0);
      break;
  }
}

void InitSceneLights() {
  gfx::Device* device = Application.device;
  for (std::int32_t i = 0; i < SceneLightCount; ++i) {
    LightUsed[i] = 0;
    if (device != nullptr) device->LightEnable(static_cast<std::uint32_t>(i), false);
  }
  gfx::Light sun{};
  sun.type = gfx::LightDirectional;
  sun.diffuse = Grey(0.91f);
  sun.ambient = Grey(0.7f);
  sun.direction = gfx::Vector3{0.5f, -0.5f, -0.5f};
  SceneLights[0] = sun;
  LightUsed[0] = 1;
  LightActive[0] = 1;
  if (device != nullptr) {
    device->SetLight(0, &SceneLights[0]);
    device->LightEnable(0, true);
  }
  SetState(RenderState::Lighting, 1);
  // The ambient light comes from the sun's own ambient term, so the global one is zero.
  SetState(RenderState::Ambient, 0);
}

std::int32_t AddLight(float x, float y, float z, float range) {
  std::int32_t slot = 1;
  while (slot < SceneLightCount && LightUsed[slot] != 0) ++slot;
  if (slot >= SceneLightCount) return SceneLightCount;
  // Starting from the sun's entry gives the point light the same diffuse and ambient colours. The
  // sun's attenuation factors are all zero, so the constant one is set to 1: full strength out to
  // the range.
  gfx::Light light = SceneLights[0];
  light.type = gfx::LightPoint;
  light.position = gfx::Vector3{x, y + 5.0f, z};
  light.range = range;
  light.attenuation0 = 1.0f;
  SceneLights[slot] = light;
  LightUsed[slot] = 1;
  LightActive[slot] = 1;
  if (ShaderLightingOn != 0) {
    RegisterShaderLight(slot);
  } else if (Application.device != nullptr) {
    Application.device->SetLight(static_cast<std::uint32_t>(slot), &SceneLights[slot]);
    Application.device->LightEnable(static_cast<std::uint32_t>(slot), true);
  }
  return slot;
}

// Slot 0 is refused, so the sun stays, and so is the 50 a full AddLight returns. Clearing
// LightActive also frees the light's candidate cell for reuse.
void RemoveLight(std::int32_t slot) {
  if (slot <= 0 || slot >= SceneLightCount) return;
  if (ShaderLightingOn == 0 && Application.device != nullptr) {
    Application.device->LightEnable(static_cast<std::uint32_t>(slot), false);
  }
  LightUsed[slot] = 0;
  LightActive[slot] = 0;
}

// Swings the sun's z direction between about -1 and 1. The turn is decided before the step, so z
// may pass a bound by one step: from -0.995 at FrameFactor 1 it goes to -1.01, and the next call
// turns it back up.
void SweepSunDirection() {
  if (LightActive[0] == 0 || FrameFactor < 0.01f || FrameFactor > 100.0f) return;
  float& z = SceneLights[0].direction.z;
  if (z >= 1.0f) {
    SunSweepUp = 0;
  } else if (z <= -1.0f) {
    SunSweepUp = 1;
  }
  if (SunSweepUp == 1) {
    z += 0.015f * FrameFactor;
  } else {
    z -= 0.015f * FrameFactor;
  }
  if (Application.device != nullptr) Application.device->SetLight(0, &SceneLights[0]);
}

// Takes the first cell that is empty or whose light is no longer active. With three live
// candidates the last one gives way: {4, 7, 9} and slot 12 become {4, 7, 12}.
void RegisterShaderLight(std::int32_t slot) {
  for (std::int32_t& cell : RegisteredShaderLights) {
    if (cell == 0 || LightActive[cell] == 0) {
      cell = slot;
      return;
    }
  }
  RegisteredShaderLights[2] = slot;
}

// Drops dead candidates, packs the rest to the front and fills up with the highest active slot, so
// {4, 0, 9} with 9 the highest gives {4, 9, 9}. With no active point light ShaderLights keeps its
// former content.
void ChooseShaderLights() {
  for (std::int32_t& cell : RegisteredShaderLights) {
    if (cell != 0 && LightActive[cell] == 0) cell = 0;
  }
  std::int32_t filled = 0;
  for (std::int32_t cell : RegisteredShaderLights) {
    if (cell != 0) ShaderLights[filled++] = cell;
  }
  std::int32_t highest = 0;
  for (std::int32_t i = SceneLightCount - 1; i >= 1; --i) {
    if (LightActive[i] == 1) {
      highest = i;
      break;
    }
  }
  if (highest == 0) return;
  for (std::int32_t i = filled; i < 3; ++i) ShaderLights[i] = highest;
}

void EnableShaderLighting() {
  SetState(RenderState::Lighting, 0);
  ShaderFogStart = 2050.0f;
  ShaderFogEnd = 4350.0f;
  // Must stay end minus start: 4350 - 2050.
  ShaderFogRange = 2300.0f;
  ShaderFogColour = SceneFogColour;
  SetState(RenderState::FogEnable, 1);
  // With fog enabled and both fixed modes off, the fog factor has to come from the vertex shader.
  SetState(RenderState::FogVertexMode, gfx::FogNone);
  SetState(RenderState::FogTableMode, gfx::FogNone);
  SetState(RenderState::FogColor, SceneFogColour);
  for (auto& attenuation : ShaderLightAttenuation) {
    attenuation[0] = 0.0f;
    attenuation[1] = 1.0f;
    attenuation[2] = 0.0f;
    attenuation[3] = 0.004f;
  }
  ShaderLights[0] = 1;
  ShaderLights[1] = 2;
  ShaderLights[2] = 3;
  // Lights added before this call are no longer candidates; only later AddLight calls register
  // again.
  for (std::int32_t& cell : RegisteredShaderLights) cell = 0;
  ShaderLightingOn = 1;
}

void DisableShaderLighting() {
  ShaderLightingOn = 0;
  SetState(RenderState::Lighting, 1);
}

void SetupFog() {
  gfx::Caps caps{};
  if (Application.device == nullptr || Application.device->GetDeviceCaps(&caps) < 0) return;
  DeviceHasWFog = (caps.rasterCaps & gfx::RasterCapsWFog) != 0 ? 1 : 0;
  DeviceHasRangeFog = (caps.rasterCaps & gfx::RasterCapsFogRange) != 0 ? 1 : 0;
  FogColour = SceneFogColour;
  FogMode = gfx::FogLinear;
  FogDensity = 1.0f;
  UseTableFog = 1;
  // With near 1 and far 2000 the fog starts at 1 + 1999 * 0.41 = 820.59 and is full at 1740.13.
  FogStart = FogNear + (FogFar - FogNear) * 0.41f;
  FogEnd = FogNear + (FogFar - FogNear) * 0.87f;
  if (DeviceHasWFog == 0 && UseTableFog == 1) {
    // Without W-fog, table fog works in depth units 0..1.
    FogStart = 0.41f;
    FogEnd = 0.87f;
  }
  // FogEnabled is set to the opposite of what is wanted, because ToggleFog below flips it: modes 0
  // and 1 end with fog on, any other with fog off and the device states cleared.
  switch (Options.fogMode) {
    case 0:
      UseTableFog = 1;
      FogEnabled = 0;
      break;
    case 1:
      UseTableFog = 0;
      FogEnabled = 0;
      break;
    default:
      FogEnabled = 1;
      break;
  }
  ToggleFog();
}

// Switching on only changes the flag; the device gets its fog states from ApplyFog.
void ToggleFog() {
  FogEnabled ^= 1;
  if (FogEnabled == 0) {
    SetState(RenderState::FogEnable, 0);
    SetState(RenderState::FogTableMode, gfx::FogNone);
    SetState(RenderState::FogVertexMode, gfx::FogNone);
  }
}

// Does not look at FogEnabled, so the caller decides whether fog is wanted.
void ApplyFog() {
  SetState(RenderState::FogEnable, 1);
  SetState(RenderState::FogColor, FogColour);
  // Render states take 32-bit integers, so floats travel as their bit patterns.
  SetState(RenderState::FogStart, gfx::FloatBits(FogStart));
  SetState(RenderState::FogEnd, gfx::FloatBits(FogEnd));
  SetState(RenderState::FogDensity, gfx::FloatBits(FogDensity));
  // One of the two modes is always set to none, so that table and vertex fog do not both apply.
  // Range fog works with vertex fog only.
  if (UseTableFog != 0) {
    SetState(RenderState::FogVertexMode, gfx::FogNone);
    SetState(RenderState::FogTableMode, static_cast<std::uint32_t>(FogMode));
  } else {
    SetState(RenderState::FogTableMode, gfx::FogNone);
    SetState(RenderState::FogVertexMode, static_cast<std::uint32_t>(FogMode));
    SetState(RenderState::RangeFogEnable, static_cast<std::uint32_t>(DeviceHasRangeFog));
  }
}
