// The per-frame pass over the 2000 slot sprites: one state-block bracket for the whole
// pass, a texture bind only where consecutive sprites differ. Also the services the
// screens use on the slots: release all, the full-screen picture, a plain draw.
#include "app/game_app.h"
#include "overlay/sprite.h"

// Draws the visible slot sprites between one capture and one restore of device state. The first
// usable sprite lends its two state blocks to the whole pass, and that same sprite has to close
// it, because the captured state sits in its saved block.
os::Result Sprite::BeginBatch() {
  if (device == nullptr) return gfx::kFail;
  device->CaptureStateBlock(savedBlock);
  device->ApplyStateBlock(drawBlock);
  // Forgets what earlier passes left in the cache, so the first sprite with a texture binds it.
  CurrentOverlayTexture = nullptr;
  return gfx::kOk;
}

os::Result Sprite::DrawInBatch() {
  gfx::Texture* t = CurrentTexture();
  if (t != CurrentOverlayTexture) {
    CurrentOverlayTexture = t;
    device->SetTexture(0, t);
  }
  BindStream(triangleCount);
  Application.objectsDrawn += 1;
  Application.polygonsDrawn += triangleCount;
  return gfx::kOk;
}

os::Result Sprite::EndBatch() {
  if (device == nullptr) return gfx::kFail;
  device->ApplyStateBlock(savedBlock);
  return gfx::kOk;
}

os::Result GameApp::DrawScreenSprites() {
  Sprite* first = nullptr;
  for (Sprite* sprite : sprites) {
    if (sprite->device == nullptr || !sprite->visible) continue;
    if (first == nullptr) {
      first = sprite;
      first->BeginBatch();
    }
    if (sprite->triangleCount > 0 && sprite->vertexBuffer != nullptr) sprite->DrawInBatch();
  }
  if (first != nullptr) first->EndBatch();
  return 0;
}

os::Result GameApp::ReleaseAllSprites() {
  for (Sprite* sprite : sprites) {
    sprite->Release();
    sprite->visible = 0;
  }
  return 0;
}

os::Result GameApp::ShowFullScreenPicture(const char* imageFile) {
  return ShowFullScreenPictureFrom(imageFile, 0);
}

os::Result GameApp::ShowFullScreenPictureFrom(const char* imageFile, std::uint8_t fromPool) {
  Sprite* sprite = sprites[0];
  sprite->InitFromImage(device, &caps, imageFile, fromPool, FullScreenRect, 800, 600, 0, 1);
  return sprite->PlaceAt(0.0f, 0.0f);
}

os::Result GameApp::DrawVisibleSprites() {
  for (Sprite* sprite : sprites) {
    if (sprite->visible) sprite->Draw();
  }
  return 0;
}
