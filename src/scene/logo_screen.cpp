/*
 * Runs the opening sequence in two phases: spinning blocks that fall and bounce, then a title
 * picture. EnterLogoScreen sets up the camera, meshes and blocks and registers the two callbacks.
 * UpdateLogoScreen animates the blocks and, when time runs out, calls the message handler with a
 * key-up, so timeouts and real input share one path. HandleLogoScreenMessage alone moves on, from
 * blocks to title and from title to the main menu, with LogoPhase telling which step is next.
 */
#include "scene/logo_screen.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "app/game_app.h"
#include "app/options_record.h"
#include "app/screens.h"
#include "app/text_table.h"
#include "app/util.h"
#include "audio/audio_manager.h"
#include "game/name_lists.h"
#include "media/mesh_object.h"
#include "overlay/bitmap_font.h"
#include "overlay/fade.h"
#include "overlay/slots.h"
#include "platform/gfxx/gfxx.h"
#include "platform/os/os.h"
#include "scene/blend_lights.h"
#include "scene/camera.h"
#include "scene/scene_object.h"

namespace {

constexpr float Pi = 3.14159265358979f;
constexpr float HalfPi = Pi / 2.0f;
constexpr float ThreeHalvesPi = 3.0f * Pi / 2.0f;

constexpr char BvendraMesh[] = "xdata\\bvendra.x";
constexpr char BscoriaMesh[] = "xdata\\bscoria.x";

// The offset is subtracted from a spacing of 11 per block. Around target x -7, block 4 lands at
// -22, block 5 at -9 and block 6 at 4, so block 5 has gaps of 13 on both sides.
struct LogoBlockPlace {
  const char* mesh;
  float offset;
};

constexpr LogoBlockPlace LogoPlaces[LogoBlockCount] = {
    {BvendraMesh, 59}, {BvendraMesh, 59}, {BvendraMesh, 59}, {BvendraMesh, 59},
    {BvendraMesh, 59}, {BscoriaMesh, 57}, {BscoriaMesh, 55}, {BscoriaMesh, 55},
    {BscoriaMesh, 55}, {BvendraMesh, 55}, {BscoriaMesh, 55},
};

constexpr std::int32_t PromptSlot = 3;
constexpr std::int32_t VersionSlot = 1;
constexpr TextId PromptText = 411;
constexpr float SpinStopTime = 6.0f;
constexpr float IntroEndTime = 11.7f;

}  // namespace

// Indexed by angle, then block: the rows are passed to CreateSceneObject as its three angles in
// this order.
const float LogoRotationTables[3][LogoBlockCount] = {
    {0, Pi, 0, 0, HalfPi, 0, 0, 0, 0, HalfPi, ThreeHalvesPi},
    {0, 0, HalfPi, ThreeHalvesPi, 0, HalfPi, Pi, HalfPi, 0, 0, 0},
    {0, Pi, 0, 0, Pi, -HalfPi, 0, 0, 0, Pi, Pi},
};
std::int32_t LogoBlocks[LogoBlockCount];
float LogoFallSpeed[LogoBlockCount] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f,
                                       0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
float LogoFallAcceleration[LogoBlockCount];
float LogoClock = 0.0f;
float LogoSpinStep = 0.0f;
std::uint8_t LogoPromptShown = 0;
std::int32_t LogoPhase = 0;
float TitleCountdown = 10.0f;

void EnterLogoScreen() {
  LoadNameLists();
  LogoPhase = 0;
  ClearColour = 0;
  UseYellowColours();
  SetInputCallback(HandleLogoScreenMessage);
  SetUpdateCallback(UpdateLogoScreen);
  Application.SetViewportMode(0);
  InitSceneLights();
  // The block texture keeps its "textures\" folder.
  Options.textureSet = 0;

  FieldOfView = Pi / 4.0f;
  CameraTarget = {-7.0f, 0.0f, 120.0f};
  CameraEye = {0.0f, 10.0f, 0.0f};
  gfxx::MatrixLookAtLH(&Application.viewMatrix, &CameraEye, &CameraTarget, &CameraUp);
  gfxx::MatrixPerspectiveFovLH(&Application.projectionMatrix, FieldOfView, AspectRatio, 1.0f,
                               FarPlane);
  gfx::Device* device = Application.device;
  if (device != nullptr) {
    device->SetTransform(gfx::TransformType::View, &Application.viewMatrix);
    device->SetTransform(gfx::TransformType::Projection, &Application.projectionMatrix);
  }

  // The count is raised after each load, so it never includes an entry whose load has not been
  // called yet.
  Application.meshPoolCount = 0;
  Application.meshPool[0]->LoadMeshFile(device, BvendraMesh);
  Application.meshPoolCount = 1;
  Application.meshPool[1]->LoadMeshFile(device, BscoriaMesh);
  Application.meshPoolCount = 2;
  Application.meshPool[2]->LoadTexturedQuad(device, LogoBlockTexture);
  Application.meshPoolCount = 3;
  for (MeshObject* entry : Application.meshPool) entry->CreateDeviceCopy(device);

  for (int i = 0; i < LogoBlockCount; ++i) {
    char mesh[MaxPath];
    char texture[MaxPath];
    std::snprintf(mesh, sizeof mesh, "%s", LogoPlaces[i].mesh);
    std::snprintf(texture, sizeof texture, "%s", LogoBlockTexture);
    const float x = CameraTarget.x + 11.0f * static_cast<float>(i) - LogoPlaces[i].offset;
    // The random part gives the blocks different heights, so they need not land together.
    const float y = CameraTarget.y + 50.0f + static_cast<float>(RandomBelow(10));
    LogoBlocks[i] = CreateSceneObject(mesh, texture, x, y, CameraTarget.z,
                                      LogoRotationTables[0][i], LogoRotationTables[1][i],
                                      LogoRotationTables[2][i], 0.1f);
  }
  // The update changes both arrays, so each entry to the screen has to restore them.
  for (int i = 0; i < LogoBlockCount; ++i) {
    LogoFallAcceleration[i] = 0.0f;
    LogoFallSpeed[i] = 0.1f;
  }
  LogoPromptShown = 0;

  ShowLabel(PromptSlot, 320.0f, 470.0f, FontLarge, GetText(PromptText), 0);
  // The prompt is prepared now but kept hidden; UpdateLogoScreen shows it once the spin is over.
  HideSlot(PromptSlot);
  SceneEnabled = 1;
  PlayMusicSegment(SoundTitleMusic, 0);
}

void UpdateLogoScreen(float elapsed) {
  // In the title phase only the countdown runs; when it reaches zero the simulated key-up leads to
  // the main menu.
  if (LogoPhase != 0) {
    TitleCountdown -= elapsed;
    if (TitleCountdown <= 0.0f) HandleLogoScreenMessage(static_cast<std::int32_t>(os::WM_KEYUP));
    return;
  }

  // Half a turn per unit of time. Up to SpinStopTime, 6.0, that makes three full turns, so the
  // blocks stop close to their starting angles.
  LogoSpinStep = 2.0f * Pi * 0.5f * elapsed;
  LogoClock += elapsed;
  if (LogoClock > SpinStopTime) {
    LogoSpinStep = 0.0f;
    // The flag makes this happen once; otherwise the fade would restart on every update.
    if (LogoPromptShown == 0) {
      ShowSlotStatic(PromptSlot);
      SetFadeRect(300.0f, 400.0f, 500.0f, 500.0f);
      StartFadeOut(0.0001f, 3.0f);
      LogoPromptShown = 1;
    }
  }
  if (LogoClock > IntroEndTime) {
    HandleLogoScreenMessage(static_cast<std::int32_t>(os::WM_KEYUP));
    return;
  }

  for (int i = 0; i < LogoBlockCount; ++i) {
    const std::int32_t index = LogoBlocks[i];
    // Skips blocks whose stored index is not a valid scene object, since it is used directly as an
    // array index below.
    if (index < 0 || index >= SceneObjectCount) continue;
    SceneObject& o = Application.sceneObjects[index];
    // A positive spin step also serves as the sign that the falling phase is still on.
    if (LogoSpinStep > 0.0f) {
      // The acceleration itself grows per update, so the speed climbs from 0.1 to 0.11, 0.13,
      // 0.16. Only the movement is scaled by elapsed.
      LogoFallAcceleration[i] += 0.01f;
      LogoFallSpeed[i] += LogoFallAcceleration[i];
      o.position.y -= LogoFallSpeed[i] * elapsed;
      if (o.position.y < 0.0f) {
        o.position.y = 0.0f;
        // Reverses the fall at half speed: 8 downwards becomes 4 upwards. The small restarted
        // acceleration then grows and pulls the block down again.
        LogoFallSpeed[i] *= -0.5f;
        LogoFallAcceleration[i] = 0.01f;
        PlaySoundSegment(SoundBleep, 0);
      }
    } else if (o.position.y > 0.0f) {
      // After the spin the blocks still in the air sink by a fixed step per frame.
      o.position.y -= 0.1f;
    }
    o.rotation[0] += LogoSpinStep;
    o.rotation[1] += LogoSpinStep;
    o.worldValid = 0;
    o.moved = 1;
  }
}

// Reacts to releases only, so one key press or click advances one phase. Other messages are
// ignored.
void HandleLogoScreenMessage(std::int32_t message) {
  const auto m = static_cast<std::uint32_t>(message);
  if (m != os::WM_KEYUP && m != os::WM_LBUTTONUP) return;
  if (LogoPhase == 0) {
    Application.ReleaseMeshPool();
    HideSlot(PromptSlot);
    SceneEnabled = 0;
    ShowBackground(BackgroundSlot, "interface\\title.jpg");
    ShowVersionLabel();
    StopSoundSegment(SoundTitleMusic);
    PlayMusicSegment(SoundStartMusic, 0);
    PlaySoundSegment(SoundBoing, 0);
    // Set here so that the next release or timeout takes the other branch and leaves the screen.
    LogoPhase = 1;
    SetFadeFullScreen();
    StartFadeOut(0.0001f, 5.0f);
  } else {
    StopSoundSegment(SoundBoing);
    GoToScreen(ScreenMainMenu);
  }
}

// Returns 0 and leaves out untouched when the path is null or empty or the file time cannot be
// read or converted. The day is taken in local time, so it can differ between time zones.
std::int32_t FormatVersionText(const char* path, char* out, std::uint32_t size) {
  std::int64_t seconds = 0;
  if (path == nullptr || path[0] == '\0' || !os::FileModifiedTime(path, &seconds)) return 0;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  // tm_mon counts from 0 and tm_year from 1900, hence the two additions.
  std::snprintf(out, size, "v%02d.%02d.%d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900);
  return 1;
}

void ShowVersionLabel() {
  // The date of the running program's own file.
  const std::string self = os::ExecutablePath();
  char text[32];
  // Without a readable file time no label is shown at all.
  if (!FormatVersionText(self.c_str(), text, sizeof text)) return;
  ShowLabel(VersionSlot, 668.0f, 578.0f, FontMedium, text, 0);
}
