#include "scene/blend_lights.h"

void SetBlendMode(gfx::Device*, const gfx::Caps*, BlendMode) {}
void InitSceneLights() {}
