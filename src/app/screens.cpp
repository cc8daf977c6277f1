/*
 * Switches between screens and lays an overlay over the current one. The window message handler
 * and the frame hooks reach a screen only through the three callback pointers, which GoToScreen
 * resets before it tears down the old screen and calls the entry function of the new one.
 * ScreenReady is 0 during that change and keeps OnDraw from drawing. An overlay borrows the
 * sprites and callbacks of the screen beneath, so OpenOverlay and CloseOverlay must be called in
 * pairs.
 */
#include "app/screens.h"

#include "app/game_app.h"
#include "game/screens_game.h"
#include "overlay/slots.h"
#include "overlay/sprite.h"
#include "overlay/text_entry.h"
#include "scene/logo_screen.h"

InputCallback ScreenInputCallback = nullptr;
UpdateCallback ScreenUpdateCallback = nullptr;
RenderCallback ScreenRenderCallback = nullptr;
std::int32_t CurrentScreen = 0;
std::uint8_t ScreenReady = 0;
std::uint8_t SceneEnabled = 0;
std::uint8_t OverlayActive = 0;

namespace {

std::uint8_t OverlaySavedInteractive[SpriteCount];
InputCallback OverlaySavedInput = nullptr;
UpdateCallback OverlaySavedUpdate = nullptr;

// Nulling the pointers lets GoToScreen run this over every record at each change without releasing
// a buffer twice.
void ReleaseSceneBuffers(SceneObject& object) {
  if (object.shadowBuffer != nullptr) {
    object.shadowBuffer->Release();
    object.shadowBuffer = nullptr;
  }
  if (object.spareBuffer != nullptr) {
    object.spareBuffer->Release();
    object.spareBuffer = nullptr;
  }
}

}  // namespace

void IgnoreScreenInput(std::int32_t) {}
void IgnoreScreenUpdate(float) {}
void IgnoreScreenRender() {}
void IgnoreOverlayUpdate(float) {}

void SetInputCallback(InputCallback callback) {
  ScreenInputCallback = callback != nullptr ? callback : IgnoreScreenInput;
}

void SetUpdateCallback(UpdateCallback callback) {
  ScreenUpdateCallback = callback != nullptr ? callback : IgnoreScreenUpdate;
}

void SetRenderCallback(RenderCallback callback) {
  ScreenRenderCallback = callback != nullptr ? callback : IgnoreScreenRender;
}

void CallRenderCallback() {
  if (ScreenRenderCallback != nullptr) ScreenRenderCallback();
}

// The callback runs before this returns; nothing is queued. LastMessage keeps its old value.
void PostScreenEvent(std::int32_t message, std::uint32_t parameter) {
  MessageParam = parameter;
  if (ScreenInputCallback != nullptr) ScreenInputCallback(message);
}

void SendScreenEvent(std::int32_t message) {
  if (ScreenInputCallback != nullptr) ScreenInputCallback(message);
}

void GoToScreen(std::int32_t id) {
  // Detaches the old screen first, so that none of its callbacks can run on sprites and objects
  // being released below.
  SetInputCallback(IgnoreScreenInput);
  SetUpdateCallback(IgnoreScreenUpdate);
  SetRenderCallback(IgnoreScreenRender);

  LastMessage = 0;
  TextEntryActive = 0;
  RightButtonDown = 0;
  LeftButtonDown = 0;

  ScreenReady = 0;
  SceneEnabled = 0;

  Application.ReleaseAllSprites();
  for (SceneObject& object : Application.sceneObjects) {
    if (object.inUse != 0) object.inUse = 0;  // free records stay unwritten
    ReleaseSceneBuffers(object);
  }
  Application.SetViewportMode(0);
  CurrentScreen = id;
  SetArrowCursor();

  // An unknown id is no error: the screen stays empty, with the do-nothing callbacks.
  switch (id) {
    case ScreenLogo: EnterLogoScreen(); break;
    case ScreenMainMenu: EnterMainMenu(); break;
    case ScreenLoading: EnterLoadingScreen(); break;
    case ScreenOptions: EnterOptionsScreen(); break;
    case ScreenGame: EnterGameScreen(); break;
    case ScreenCredits: EnterCreditsScreen(); break;
    case ScreenTextPage: EnterTextPageScreen(); break;
    default: break;
  }

  OverlayActive = 0;
  ScreenReady = 1;
}

// There is one set of saved values, so a second call before CloseOverlay would overwrite the
// screen's own. Updates stop, while the render callback stays and the screen is still drawn
// underneath.
void OpenOverlay() {
  for (int i = 0; i < SpriteCount; ++i) {
    Sprite* sprite = Application.sprites[i];
    OverlaySavedInteractive[i] = sprite->interactive;
    sprite->interactive = 0;
  }
  OverlaySavedInput = ScreenInputCallback;
  OverlaySavedUpdate = ScreenUpdateCallback;
  SetUpdateCallback(IgnoreOverlayUpdate);
  Application.SetViewportMode(0);
  OverlayActive = 1;
}

void CloseOverlay() {
  for (int i = 1500; i < 1950; ++i) Application.sprites[i]->Release();
  for (int i = 0; i < SpriteCount; ++i) {
    // Flags are only switched on, never off, so sprites made interactive meanwhile stay so.
    if (OverlaySavedInteractive[i]) Application.sprites[i]->interactive = 1;
  }
  SetInputCallback(OverlaySavedInput);
  SetUpdateCallback(OverlaySavedUpdate);
  OverlayActive = 0;
}
