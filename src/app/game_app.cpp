// Frame timing and drawing globals, and the viewport mode.
#include "app/game_app.h"

float FrameFactor = 1.0f;
float GameClock = 0.0f;
gfx::Viewport ScreenViewport;
float AspectRatio = 0.75f;
std::uint32_t ClearColour = 0;

// The mode argument is ignored.
os::Result GameApp::SetViewportMode(std::int32_t) {
  ScreenViewport.x = 0;
  ScreenViewport.y = 0;
  ScreenViewport.width = backBuffer.width;
  ScreenViewport.height = 600;
  ScreenViewport.minZ = 0.0f;
  ScreenViewport.maxZ = 1.0f;
  // Both sides are converted before dividing: 1024 by 768 gives about 1.333, where integers would
  // give 1.
  AspectRatio = static_cast<float>(backBuffer.width) / static_cast<float>(backBuffer.height);
  // Without a device the globals are still updated, but the call fails.
  return device != nullptr ? device->SetViewport(&ScreenViewport) : os::kFail;
}
