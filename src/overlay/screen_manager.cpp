// The screen switch and the overlay over a screen: both work on the sprites and the
// scene records of the application object.
#include "app/game_app.h"
#include "app/screens.h"
#include "overlay/slots.h"
#include "overlay/sprite.h"
#include "overlay/text_entry.h"

namespace {

// There is one set of saved values, so an overlay has to be closed before the next is opened:
// opening again would save flags already set to 0.
std::uint8_t OverlaySavedInteractive[SpriteCount];
InputCallback OverlaySavedInput = nullptr;
UpdateCallback OverlaySavedUpdate = nullptr;

}  // namespace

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

void GoToScreen(std::int32_t id) {
  // The old screen's callbacks go first, so none of them runs against sprites and records that are
  // being released.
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

  // The build function starts from released sprites and the ignoring callbacks; an id without an
  // entry in ScreenBuilds leaves the screen that way.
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
  // Only the update callback is replaced here; the saved input callback stays installed.
  SetUpdateCallback(IgnoreOverlayUpdate);
  Application.SetViewportMode(0);
  OverlayActive = 1;
}

void CloseOverlay() {
  for (int i = 1500; i < 1950; ++i) Application.sprites[i]->Release();
  for (int i = 0; i < SpriteCount; ++i) {
    // Flags are only put back to 1: a slot that was not interactive before keeps what the overlay
    // left in it.
    if (OverlaySavedInteractive[i]) Application.sprites[i]->interactive = 1;
  }
  SetInputCallback(OverlaySavedInput);
  SetUpdateCallback(OverlaySavedUpdate);
  OverlayActive = 0;
}
