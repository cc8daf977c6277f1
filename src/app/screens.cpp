#include "app/screens.h"

#include "app/game_app.h"
#include "overlay/slots.h"
#include "overlay/sprite.h"
#include "overlay/text_entry.h"
#include "platform/os/os.h"

InputCallback ScreenInputCallback = nullptr;
UpdateCallback ScreenUpdateCallback = nullptr;
RenderCallback ScreenRenderCallback = nullptr;
std::int32_t CurrentScreen = 0;
std::uint8_t ScreenReady = 0;
std::uint8_t SceneEnabled = 0;
std::uint8_t OverlayActive = 0;

std::uint32_t LastMessage = 0;
std::uint32_t MessageParam = 0;
std::int32_t MouseX = 0;
std::int32_t MouseY = 0;
std::uint8_t LeftButtonDown = 0;
std::uint8_t RightButtonDown = 0;
std::uint8_t ReactivatedFlag = 0;

namespace {

std::uint8_t OverlaySavedInteractive[SpriteCount];
InputCallback OverlaySavedInput = nullptr;
UpdateCallback OverlaySavedUpdate = nullptr;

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

void PostScreenEvent(std::int32_t message, std::uint32_t parameter) {
  MessageParam = parameter;
  if (ScreenInputCallback != nullptr) ScreenInputCallback(message);
}

void SendScreenEvent(std::int32_t message) {
  if (ScreenInputCallback != nullptr) ScreenInputCallback(message);
}

void GoToScreen(std::int32_t id) {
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

  for (int i = 0; i < ScreenBuildCount; ++i) {
    if (ScreenBuilds[i].id == id) {
      ScreenBuilds[i].build();
      break;
    }
  }

  OverlayActive = 0;
  ScreenReady = 1;
}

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
    if (OverlaySavedInteractive[i]) Application.sprites[i]->interactive = 1;
  }
  SetInputCallback(OverlaySavedInput);
  SetUpdateCallback(OverlaySavedUpdate);
  OverlayActive = 0;
}

std::int32_t IsKeyHeld(std::uint32_t key) {
  return os::IsKeyDownNow(static_cast<std::uint8_t>(key & 0xFF)) ? 1 : 0;
}
