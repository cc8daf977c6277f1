// The fade overlay: one six-vertex rectangle whose colour is rewritten each drawn frame.
#include "overlay/fade.h"

#include "app/app_framework.h"
#include "app/game_app.h"
#include "overlay/sprite.h"

// Lays one blended rectangle over the picture, with an alpha that follows a clock. The globals
// carry the whole state: StartFadeOut or StartFadeIn sets them, AdvanceFade moves the time, and
// DrawFade turns them into a colour, writes it to the vertices and draws. CreateFadeQuad must have
// made the buffer before anything can be drawn. Positions and colour are rewritten separately, so
// moving the rectangle does not disturb a running fade.
float FadeTime = 0.0f;
gfx::VertexBuffer* FadeVertexBuffer = nullptr;
FadeRgba FadeColour = {0, 0, 0, 0};
// 1 makes alpha rise with time; any other value makes it fall.
std::uint8_t FadeDirection = 0;
float FadeDuration = 0.0f;

namespace {

constexpr std::uint32_t FadeBytes = 6 * ScreenVertexStride;
constexpr std::uint32_t StartColour = 0xC8000000u;

void WritePositions(ScreenVertex* v, float x1, float y1, float x2, float y2) {
  // Two triangles sharing the diagonal from (x1, y1) to (x2, y2). The texture coordinates in
  // CreateFadeQuad follow the same corner order.
  const float corners[6][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y1}, {x2, y2}, {x1, y2}};
  for (int i = 0; i < 6; ++i) {
    v[i].x = corners[i][0];
    v[i].y = corners[i][1];
    v[i].z = 0.0f;
    v[i].rhw = 1.0f;
  }
}

std::uint32_t Channel(float c) {
  if (c >= 1.0f) return 255;
  if (c <= 0.0f) return 0;
  // Adding a half rounds to nearest: 0.5 gives 128.
  return static_cast<std::uint32_t>(c * 255.0f + 0.5f);
}

}  // namespace

void CreateFadeQuad() {
  FadeTime = 0.0f;
  gfx::Device* device = Application.device;
  if (device == nullptr) return;
  if (FadeVertexBuffer != nullptr) ReleaseFadeQuad();
  if (device->CreateVertexBuffer(FadeBytes, gfx::UsageWriteOnly, ScreenVertexFvf,
                                 gfx::Pool::Managed, &FadeVertexBuffer) != gfx::kOk) {
    FadeVertexBuffer = nullptr;
    return;
  }
  ScreenVertex* v = nullptr;
  if (FadeVertexBuffer->Lock(0, FadeBytes, &v, 0) != gfx::kOk || v == nullptr) return;
  WritePositions(v, 0, 0, 800, 600);
  const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 6; ++i) {
    v[i].diffuse = StartColour;
    v[i].u = uv[i][0];
    v[i].v = uv[i][1];
  }
  FadeVertexBuffer->Unlock();
}

void ReleaseFadeQuad() {
  // Unbound before the release, so the device is not left with a stream pointing at a buffer that
  // is gone.
  UnbindStream(Application.device, FadeVertexBuffer);
  if (FadeVertexBuffer != nullptr) FadeVertexBuffer->Release();
  FadeVertexBuffer = nullptr;
}

void SetFadeRect(float x1, float y1, float x2, float y2) {
  if (FadeVertexBuffer == nullptr) return;
  ScreenVertex* v = nullptr;
  if (FadeVertexBuffer->Lock(0, FadeBytes, &v, 0) != gfx::kOk || v == nullptr) return;
  WritePositions(v, x1, y1, x2, y2);
  FadeVertexBuffer->Unlock();
}

void SetFadeFullScreen() { SetFadeRect(0, 0, 800, 600); }

// It is the overlay that fades out: black starts opaque at time 0 and thins to nothing, revealing
// the picture.
void StartFadeOut(float startTime, float duration) {
  FadeTime = startTime;
  FadeDuration = duration;
  FadeColour = {0, 0, 0, 1};
  FadeDirection = 0;
}

void StartFadeIn(float startTime, float duration) {
  StartFadeOut(startTime, duration);
  // Must follow the call above, which sets the direction to 0.
  FadeDirection = 1;
}

void AdvanceFade() {
  FadeTime += Application.frameSeconds;
  // Passing the end starts the fade over, so whoever runs it has to stop it in time. A time
  // exactly equal to the duration is kept.
  if (FadeTime > FadeDuration) FadeTime = 0.0f;
}

std::uint32_t FadeColourAt(const FadeRgba& c, float t, float d, std::uint8_t direction) {
  // A zero duration would divide by zero: treat it as the fade's end.
  float alpha = 0.0f;
  // With a = 1, t = 0.5 and d = 2, direction 1 gives 0.25, stored as 64, and direction 0 gives
  // 0.75, stored as 191. Values below zero, as when t exceeds d, are cut off in Channel.
  if (d > 0.0f) alpha = direction == 1 ? c.a * t / d : c.a * (d - t) / d;
  if (alpha > 1.0f) alpha = 1.0f;
  return (Channel(alpha) << 24) | (Channel(c.r) << 16) | (Channel(c.g) << 8) | Channel(c.b);
}

void UpdateFadeColour(const FadeRgba& colour, float time, float duration,
                      gfx::VertexBuffer* buffer) {
  if (buffer == nullptr) return;
  // The direction is taken from the global, unlike the colour, time and duration, which are
  // arguments.
  const std::uint32_t argb = FadeColourAt(colour, time, duration, FadeDirection);
  ScreenVertex* v = nullptr;
  if (buffer->Lock(0, FadeBytes, &v, 0) != gfx::kOk || v == nullptr) return;
  for (int i = 0; i < 6; ++i) v[i].diffuse = argb;
  buffer->Unlock();
}

void DrawFade() {
  gfx::Device* device = Application.device;
  if (device == nullptr || FadeVertexBuffer == nullptr) return;
  using gfx::RenderState;
  using gfx::StageState;
  // Colour and alpha are taken from the vertices, so a texture still bound does not show in the
  // fade.
  device->SetTextureStageState(0, StageState::ColorArg1, gfx::TaDiffuse);
  device->SetTextureStageState(0, StageState::AlphaArg1, gfx::TaDiffuse);
  UpdateFadeColour(FadeColour, FadeTime, FadeDuration, FadeVertexBuffer);
  device->SetRenderState(RenderState::AlphaBlendEnable, 1);
  device->SetRenderState(RenderState::SrcBlend, gfx::BlendSrcAlpha);
  device->SetRenderState(RenderState::DestBlend, gfx::BlendInvSrcAlpha);
  device->SetVertexShader(ScreenVertexFvf);
  device->SetStreamSource(0, FadeVertexBuffer, ScreenVertexStride);
  device->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 2);
  // Blending is switched off and the texture arguments are set again, whatever they were before;
  // the blend factors stay as set above.
  device->SetRenderState(RenderState::AlphaBlendEnable, 0);
  device->SetTextureStageState(0, StageState::ColorArg1, gfx::TaTexture);
  device->SetTextureStageState(0, StageState::AlphaArg1, gfx::TaTexture);
}
