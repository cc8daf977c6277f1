// The mouse position, the two cursor sprites drawn in full screen, and the sprite
// under the mouse.
#include "app/game_app.h"
#include "app/screens.h"
#include "app/util.h"
#include "overlay/sprite.h"
#include "platform/os/os.h"

namespace {

// The edges stand in the order left, bottom, right, top, so this covers a whole 32 x 32 picture.
const SourceRect CursorRect{0, 32, 32, 0};

bool SpriteUnderMouse(const Sprite* sprite) {
  // A released sprite keeps its old bounds and interactive flag; the device test is what stops it
  // from being hit.
  return sprite->device != nullptr && sprite->interactive &&
         IsMouseInRect(sprite->bounds.left, sprite->bounds.top, sprite->bounds.right,
                       sprite->bounds.bottom);
}

}  // namespace

void GameApp::TrackMouse() {
  os::Point p = os::GetCursorPos();
  if (windowed) p = os::ScreenToClient(mainWindow, p);
  MouseX = p.x;
  MouseY = p.y;
  if (!windowed) {
    cursorSprites[currentCursor]->PlaceAt(static_cast<float>(MouseX), static_cast<float>(MouseY));
  }
}

void GameApp::SelectCursor(std::int32_t index) {
  // Hiding the old cursor before the index changes leaves the chosen one visible, even when index
  // is already the current one.
  cursorSprites[currentCursor]->visible = 0;
  currentCursor = index;
  cursorSprites[currentCursor]->visible = 1;
}

os::Result GameApp::CreateCursorSprites() {
  cursorSprites[0]->InitFromImage(device, &caps, CursorPictures[0], 0, CursorRect, 32, 32,
                                  0, 1);
  return cursorSprites[1]->InitFromImage(device, &caps, CursorPictures[1], 0, CursorRect,
                                         32, 32, 0, 0);
}

std::int32_t GameApp::PickSpriteAtMouse() {
  for (std::int32_t slot = 0; slot < SpriteCount; ++slot) {
    // The lowest slot number wins where sprites overlap; SpriteCount means no hit.
    if (SpriteUnderMouse(sprites[slot])) return slot;
  }
  return SpriteCount;
}

std::int32_t GameApp::ListSpritesAtMouse(std::int32_t* outList, std::int32_t capacity) {
  std::int32_t count = 0;
  // capacity bounds the writes to outList; slots come out in ascending order.
  for (std::int32_t slot = 0; slot < SpriteCount && count < capacity; ++slot) {
    if (SpriteUnderMouse(sprites[slot])) outList[count++] = slot;
  }
  return count;
}
