// Screen manager: one screen at a time, entered with GoToScreen, taking part in
// the frame through three callback slots. Also the input cells that the window
// message handler fills and the screens read.
#pragma once

#include <cstdint>

enum ScreenId : std::int32_t {
  ScreenLogo = 2,
  ScreenMainMenu = 3,
  ScreenLoading = 9,
  ScreenOptions = 10,
  ScreenGame = 12,
  ScreenCredits = 19,
  ScreenTextPage = 20,
};

// The screen table: each screen's identifier and the function that builds it
// (program/screen_table.cpp).
struct ScreenBuild {
  std::int32_t id;
  void (*build)();
};
extern const ScreenBuild ScreenBuilds[];
extern const int ScreenBuildCount;

// Private messages delivered only to the input callback.
enum ScreenMessage : std::int32_t {
  ScreenMessageTextEntryDone = 1034,  // WM_USER + 10
  ScreenMessageAudioNotify = 1124,    // WM_USER + 100
};

using InputCallback = void (*)(std::int32_t message);
using UpdateCallback = void (*)(float elapsedSeconds);
using RenderCallback = void (*)();

extern InputCallback ScreenInputCallback;
extern UpdateCallback ScreenUpdateCallback;
extern RenderCallback ScreenRenderCallback;
extern std::int32_t CurrentScreen;
extern std::uint8_t ScreenReady;
extern std::uint8_t SceneEnabled;
extern std::uint8_t OverlayActive;

void IgnoreScreenInput(std::int32_t message);
void IgnoreScreenUpdate(float elapsedSeconds);
void IgnoreScreenRender();
void IgnoreOverlayUpdate(float elapsedSeconds);

// Null installs the empty default.
void SetInputCallback(InputCallback callback);
void SetUpdateCallback(UpdateCallback callback);
void SetRenderCallback(RenderCallback callback);
void CallRenderCallback();
void PostScreenEvent(std::int32_t message, std::uint32_t parameter);
void SendScreenEvent(std::int32_t message);
// The screen switch and the overlay (overlay/screen_manager.cpp). An id without a row
// in ScreenBuilds builds no screen.
void GoToScreen(std::int32_t id);
void OpenOverlay();
void CloseOverlay();
// Releases a scene record's shadow and spare buffers; the switch and the shutdown both
// use it.
struct SceneObject;
void ReleaseSceneBuffers(SceneObject& object);

// Input cells.
extern std::uint32_t LastMessage;
extern std::uint32_t MessageParam;
extern std::int32_t MouseX;
extern std::int32_t MouseY;
extern std::uint8_t LeftButtonDown;
extern std::uint8_t RightButtonDown;
extern std::uint8_t ReactivatedFlag;

// Accelerator commands (WM_COMMAND identifiers of table 113).
enum AppCommand : std::int32_t {
  AppCommandChooseDevice = 40002,
  AppCommandToggleFullscreen = 40003,
  AppCommandExit = 40006,
};

// 1 while the key (a virtual-key code) is held down.
std::int32_t IsKeyHeld(std::uint32_t key);
