// The loading screen: shows the loading picture for two seconds, then loads every
// file named by the asset lists into the media pool on the main thread, running whole
// frames between files so the progress label keeps moving, and hands over to the game.
#pragma once

#include <cstdint>

extern float LoadingWaitTimer;
extern float HandOverDelay;
extern std::uint8_t HandOverDone;
extern std::uint8_t LoaderThreadSwitch;

constexpr const char* MeshListFile = "level\\e_mesh.txt";
constexpr const char* TextureListFile = "level\\e_tex.txt";
constexpr int AssetNameLimit = 259;
constexpr int ProgressTextSize = 200;

void EnterLoadingScreen();
void HandleLoadingScreenMessage(std::int32_t message);
void UpdateLoadingScreen(float elapsed);
void UpdateLoadingProgress(float elapsed);
void RunAssetLoader();
void DisableLoaderThread();

// The progress label for done of total work units (total 0 counts as done).
void FormatLoadingProgress(char* out, std::int32_t done, std::int32_t total);
