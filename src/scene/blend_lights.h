// Blend modes and the scene lights.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

enum BlendMode : std::int32_t {
  BlendOff = 0,
  BlendAlpha = 1,
  BlendAdditive = 2,
};

void SetBlendMode(gfx::Device* device, const gfx::Caps* caps, BlendMode mode);
// Resets the light table to the sun alone and sets the lighting states.
void InitSceneLights();
