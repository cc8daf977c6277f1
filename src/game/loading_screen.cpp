/*
 * Shows a picture, waits, then loads the files named in two asset lists and leaves for the game.
 * EnterLoadingScreen installs UpdateLoadingScreen, which waits, counts the work in a first pass
 * over both lists and then calls RunAssetLoader for the real pass. A finished file runs a frame
 * from inside the loader, so UpdateLoadingProgress must be installed and the counters reset before
 * the loader starts. When the second list ends, the device copies are made and loadDone is set,
 * which lets UpdateLoadingProgress count down to the game screen.
 */
#include "game/loading_screen.h"

#include <cstdio>
#include <cstring>

#include "app/errors.h"
#include "app/game_app.h"
#include "app/screens.h"
#include "app/text_table.h"
#include "app/util.h"
#include "game/options.h"
#include "media/mesh_object.h"
#include "overlay/bitmap_font.h"
#include "overlay/slots.h"
#include "overlay/sprite.h"
#include "platform/os/os.h"

float LoadingWaitTimer = 0.0f;
// Falls by half of FrameFactor per call once loading is done: at a factor of 1, the 10.0 lasts 20
// calls.
float HandOverDelay = 10.0f;
std::uint8_t HandOverDone = 0;
std::uint8_t LoaderThreadSwitch = 0;

namespace {

constexpr std::int32_t ProgressSlot = 1;
constexpr std::int32_t CaptionSlot = 2;
constexpr TextId LoadingText = 292;
constexpr TextId ProgressFormatText = 293;
constexpr TextId CaptionText = 404;
constexpr TextId MeshFailedText = 74;
constexpr TextId PictureFailedText = 75;
constexpr float WaitSeconds = 2.0f;
constexpr std::uint32_t PauseMilliseconds = 10;

void SetCursorVisible(std::uint8_t visible) {
  Sprite* arrow = Application.cursorSprites[0];
  if (arrow != nullptr) arrow->visible = visible;
}

// One finished file or device copy: a short pause, a work unit and a whole frame.
void CompleteWorkUnit() {
  os::SleepMilliseconds(PauseMilliseconds);
  // Counted before the frame runs, so that frame already sees this unit.
  ++Application.loadProgress;
  // A frame needs the device; it is gone only if making it again failed meanwhile.
  if (Application.device != nullptr) Application.StepFrame();
}

// The last letter picks the loader: a name ending in a lower-case x is a mesh, anything else a
// picture. The name must not be empty, because its last character is read; LoadAssetList skips
// empty names.
void LoadAssetName(char* name) {
  GameApp& app = Application;
  if (app.meshPoolCount >= MeshPoolSize) {
    WriteDebugMessageArg("Media pool full, not loaded:", name);
    return;
  }
  MeshObject* entry = app.meshPool[app.meshPoolCount];
  const std::size_t length = std::strlen(name);
  os::Result hr;
  if (name[length - 1] == 'x') {
    hr = entry->LoadMeshFile(app.device, name);
    if (hr < 0) WriteDebugMessageArg(GetText(MeshFailedText), name);
  } else {
    // Changes the caller's buffer: with texture set 1, a name such as texture1.jpg becomes
    // texture2.jpg. The length test keeps index 7 inside the name.
    if (Options.textureSet == 1 && std::strncmp(name, "tex", 3) == 0 && length >= 8)
      name[7] = '2';
    hr = entry->LoadTexturedQuad(app.device, name);
    if (hr < 0) WriteDebugMessageArg(GetText(PictureFailedText), name);
  }
  if (hr < 0) return;
  // Raised only on success, so after a failure the next name is loaded into the same pool entry.
  ++app.meshPoolCount;
  CompleteWorkUnit();
}

void MakeDeviceCopies() {
  GameApp& app = Application;
  for (int i = 0; i < MeshPoolSize; ++i) {
    if (app.meshPool[i]->CreateDeviceCopy(app.device) == 0) CompleteWorkUnit();
  }
  // Set after the loop, so the frames run during the copies cannot start the hand-over yet.
  app.loadDone = 1;
}

// A list is over, read or not; the last one of a load pass is followed by the device
// copies.
void FinishList(std::uint8_t countOnly) {
  // The counting pass lowers this too, which is why UpdateLoadingScreen sets it to 2 again before
  // the real pass.
  --Application.listsRemaining;
  if (!countOnly && Application.listsRemaining <= 0) MakeDeviceCopies();
}

// Text that does not fit is dropped: *used stops at ProgressTextSize - 1, which is 199, and leaves
// room for the closing zero.
void AppendText(char* out, std::size_t* used, const char* text) {
  while (*text != '\0' && *used + 1 < static_cast<std::size_t>(ProgressTextSize))
    out[(*used)++] = *text++;
  out[*used] = '\0';
}

}  // namespace

void DisableLoaderThread() { LoaderThreadSwitch = 0; }

void HandleLoadingScreenMessage(std::int32_t) {}

void EnterLoadingScreen() {
  HandOverDone = 0;
  Application.ShowFullScreenPicture("interface\\loading.jpg");
  UseWhiteColours();
  ShowLabelPlain(ProgressSlot, 15, 520, FontLarge, GetText(LoadingText), 0);
  DisableButton(ProgressSlot);
  ShowLabelPlain(CaptionSlot, 315, 490, FontLarge, GetText(CaptionText), 0);
  DisableButton(CaptionSlot);
  SetCursorVisible(0);
  SetInputCallback(HandleLoadingScreenMessage);
  SetUpdateCallback(UpdateLoadingScreen);
}

void UpdateLoadingScreen(float elapsed) {
  LoadingWaitTimer += elapsed;
  if (LoadingWaitTimer < WaitSeconds) return;
  // Cleared first, so a later update cannot start the loading a second time.
  SetUpdateCallback(nullptr);

  GameApp& app = Application;
  app.loadTotal = 0;
  app.listsRemaining = 2;
  app.LoadAssetList(MeshListFile, 1);
  app.LoadAssetList(TextureListFile, 1);

  app.listsRemaining = 2;
  app.loadGo = 1;
  app.loadDone = 0;
  app.loadProgress = 0;
  SetUpdateCallback(UpdateLoadingProgress);
  RunAssetLoader();
}

void RunAssetLoader() {
  GameApp& app = Application;
  if (!app.loadGo) return;
  app.meshPoolCount = 0;
  app.LoadAssetList(MeshListFile, 0);
  app.LoadAssetList(TextureListFile, 0);
}

os::Result GameApp::LoadAssetList(const char* listFile, std::uint8_t countOnly) {
  std::uint32_t size = 0;
  os::MemBlock* block = ReadFileToMemory(listFile, &size);
  if (block == nullptr) {
    WriteDebugMessageArg("Cannot read asset list", listFile);
    // Counted as finished with nothing in it, so the loading still ends.
    FinishList(countOnly);
    return AppErrorLoadMedia;
  }
  const char* text = os::Lock(block);
  const std::uint32_t end = static_cast<std::uint32_t>(strnlen(text, size));

  // A name runs up to a carriage return; the line ends after it are skipped. A name not
  // followed by a carriage return (the end of the text) does not count.
  char name[AssetNameLimit + 1];
  std::uint32_t pos = 0;
  while (pos < end) {
    const std::uint32_t start = pos;
    while (pos < end && text[pos] != '\r') ++pos;
    if (pos >= end) break;
    const std::uint32_t length = pos - start;
    while (pos < end && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
    if (length == 0) continue;  // a carriage return at the very start of the list
    // Both passes skip the same names, so a name that is too long is not in the total either.
    if (length > static_cast<std::uint32_t>(AssetNameLimit)) {
      if (!countOnly) WriteDebugMessageArg("Asset name too long in", listFile);
      continue;
    }
    if (countOnly) {
      // Two units per name, one for loading its file and one for its device copy: 30 names add 60.
      loadTotal += 2;
      continue;
    }
    std::memcpy(name, text + start, length);
    name[length] = '\0';
    LoadAssetName(name);
  }

  os::Unlock(block);
  os::Free(block);
  FinishList(countOnly);
  return 0;
}

void FormatLoadingProgress(char* out, std::int32_t done, std::int32_t total) {
  int percent = 100;
  if (total > 0) {
    // The share is cut to a whole number: 3 of 8 units gives 37.5, so 37 is shown and 37 dots
    // follow the text.
    const double value = static_cast<double>(done) / (static_cast<double>(total) / 100.0);
    percent = value >= 100.0 ? 100 : value <= 0.0 ? 0 : static_cast<int>(value);
  }
  // The language file's format is trusted with nothing but one %d and %%.
  const char* format = GetText(ProgressFormatText);
  std::size_t used = 0;
  out[0] = '\0';
  bool numberDone = false;
  char piece[16];
  for (const char* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      AppendText(out, &used, "%");
      ++p;
    } else if (p[0] == '%' && p[1] == 'd' && !numberDone) {
      std::snprintf(piece, sizeof piece, "%d", percent);
      AppendText(out, &used, piece);
      numberDone = true;
      ++p;
    } else {
      // A second %d or a lone percent sign also ends up here and is copied as plain characters.
      piece[0] = *p;
      piece[1] = '\0';
      AppendText(out, &used, piece);
    }
  }
  for (int i = 0; i < percent; ++i) AppendText(out, &used, ".");
}

void UpdateLoadingProgress(float) {
  char text[ProgressTextSize];
  FormatLoadingProgress(text, Application.loadProgress, Application.loadTotal);
  SetLabelText(ProgressSlot, text);
  DisableButton(ProgressSlot);

  // HandOverDone keeps later calls from changing the screen again.
  if (HandOverDone || !Application.loadDone) return;
  HandOverDelay -= 0.5f * FrameFactor;
  SetCursorVisible(1);
  if (HandOverDelay <= 0.0f) {
    GoToScreen(ScreenGame);
    HandOverDone = 1;
  }
}
