/*
 * Keeps the current screen's callbacks and the input cells, and passes events and drawing on to
 * the callbacks. The slots start null, so the calls here test them; the setters store an empty
 * function in place of null.
 */
#include "app/screens.h"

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

// The callback runs at once, with nothing queued, so the parameter must be stored first for it to
// read.
void PostScreenEvent(std::int32_t message, std::uint32_t parameter) {
  MessageParam = parameter;
  if (ScreenInputCallback != nullptr) ScreenInputCallback(message);
}

// Leaves MessageParam as it was, so the callback may find an earlier event's value there.
void SendScreenEvent(std::int32_t message) {
  if (ScreenInputCallback != nullptr) ScreenInputCallback(message);
}

// Only the low byte counts: 0x141 asks about key 0x41.
std::int32_t IsKeyHeld(std::uint32_t key) {
  return os::IsKeyDownNow(static_cast<std::uint8_t>(key & 0xFF)) ? 1 : 0;
}
