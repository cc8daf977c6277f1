// The fade overlay: one untextured blended rectangle over the frame whose alpha follows
// the time since the fade started.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

struct FadeRgba {
  float r, g, b, a;
};

extern float FadeTime;  // seconds into the running fade; 0: none runs
extern gfx::VertexBuffer* FadeVertexBuffer;
extern FadeRgba FadeColour;
extern std::uint8_t FadeDirection;  // 0 out (alpha a -> 0), 1 in (0 -> a)
extern float FadeDuration;

void CreateFadeQuad();
void ReleaseFadeQuad();
void SetFadeRect(float x1, float y1, float x2, float y2);
void SetFadeFullScreen();
void StartFadeOut(float startTime, float duration);
void StartFadeIn(float startTime, float duration);
void AdvanceFade();
void UpdateFadeColour(const FadeRgba& colour, float time, float duration,
                      gfx::VertexBuffer* buffer);
void DrawFade();

// The ARGB value of the colour at time t of a fade of duration d in the direction.
std::uint32_t FadeColourAt(const FadeRgba& colour, float t, float d, std::uint8_t direction);
