// The game's window messages: the input cells, the mouse, the cursor sprites and
// the sprite under the mouse.
#include "app/game_app.h"
#include "app/screens.h"
#include "app/util.h"
#include "overlay/sprite.h"
#include "overlay/text_entry.h"
#include "platform/os/os.h"

// The screen callbacks receive only the message number and read the rest from these cells.
// GoToScreen clears LastMessage and both buttons, so a press does not carry over to the next
// screen.
std::uint32_t LastMessage = 0;
std::uint32_t MessageParam = 0;
std::int32_t MouseX = 0;
std::int32_t MouseY = 0;
std::uint8_t LeftButtonDown = 0;
std::uint8_t RightButtonDown = 0;
std::uint8_t ReactivatedFlag = 0;

namespace {

const SourceRect CursorRect{0, 32, 32, 0};

// Sprites without a device are passed over, and so are those OpenOverlay has made non-interactive,
// which keeps the covered screen from being picked.
bool SpriteUnderMouse(const Sprite* sprite) {
  return sprite->device != nullptr && sprite->interactive &&
         IsMouseInRect(sprite->bounds.left, sprite->bounds.top, sprite->bounds.right,
                       sprite->bounds.bottom);
}

}  // namespace

// Updates the input cells, then tells the screen, and in every case hands the message on to the
// framework, whose result is returned.
os::LResult GameApp::HandleMessage(os::Window* window, std::uint32_t message, os::WParam wParam,
                                   os::LParam lParam) {
  bool record = false;
  switch (message) {
    case os::WM_ACTIVATE:
      // The low word of wParam holds the activation state; the high word is the minimised flag and
      // has to be masked off.
      if ((wParam & 0xFFFF) != os::WA_INACTIVE && !windowed) ReactivatedFlag = 1;
      break;
    case os::WM_KEYDOWN:
    case os::WM_KEYUP:
      // HandleTextEntryKey takes no arguments, so the cells must hold the key before it is called;
      // the recording below would come too late.
      MessageParam = static_cast<std::uint32_t>(wParam);
      LastMessage = message;
      if (TextEntryActive) HandleTextEntryKey();
      record = true;
      break;
    case os::WM_LBUTTONDOWN: LeftButtonDown = 1; record = true; break;
    case os::WM_LBUTTONUP: LeftButtonDown = 0; record = true; break;
    case os::WM_RBUTTONDOWN: RightButtonDown = 1; record = true; break;
    case os::WM_RBUTTONUP: RightButtonDown = 0; record = true; break;
    case os::WM_MOUSEMOVE: record = true; break;
    default: break;
  }
  if (record) {
    MessageParam = static_cast<std::uint32_t>(wParam);
    LastMessage = message;
    // Comes before the callback so that a screen picking a sprite sees the current mouse position.
    TrackMouse();
    if (ScreenInputCallback != nullptr) ScreenInputCallback(static_cast<std::int32_t>(message));
  }
  return AppFramework::HandleMessage(window, message, wParam, lParam);
}

void GameApp::TrackMouse() {
  os::Point p = os::GetCursorPos();
  if (windowed) p = os::ScreenToClient(mainWindow, p);
  MouseX = p.x;
  MouseY = p.y;
  if (!windowed) {
    cursorSprites[currentCursor]->PlaceAt(static_cast<float>(MouseX), static_cast<float>(MouseY));
  }
}

// The index must be 0 or 1, as it is not checked. Hiding the old cursor before showing the new one
// leaves the right result even when both are the same.
void GameApp::SelectCursor(std::int32_t index) {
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

std::int32_t IsKeyHeld(std::uint32_t key) {
  return os::IsKeyDownNow(static_cast<std::uint8_t>(key & 0xFF)) ? 1 : 0;
}

// Where sprites overlap, the lowest slot wins. The result needs checking against SpriteCount
// before it is used as an index.
std::int32_t GameApp::PickSpriteAtMouse() {
  for (std::int32_t slot = 0; slot < SpriteCount; ++slot) {
    if (SpriteUnderMouse(sprites[slot])) return slot;
  }
  return SpriteCount;
}

// Slots come in ascending order and the search ends once capacity is reached; entries beyond the
// returned count are not written.
std::int32_t GameApp::ListSpritesAtMouse(std::int32_t* outList, std::int32_t capacity) {
  std::int32_t count = 0;
  for (std::int32_t slot = 0; slot < SpriteCount && count < capacity; ++slot) {
    if (SpriteUnderMouse(sprites[slot])) outList[count++] = slot;
  }
  return count;
}
