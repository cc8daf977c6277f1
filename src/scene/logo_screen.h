// The logo intro and title screen: eleven lettered blocks fall, bounce and spin
// under the sun light, then the title picture fades in with the version label;
// a released key or left button (or a timer) moves on to the title and then to the
// main menu.
#pragma once

#include <cstdint>

constexpr int LogoBlockCount = 11;
inline constexpr char LogoBlockTexture[] = "textures\\blocktex.jpg";  // the blocks' picture

extern const float LogoRotationTables[3][LogoBlockCount];
extern std::int32_t LogoBlocks[LogoBlockCount];
extern float LogoFallSpeed[LogoBlockCount];
extern float LogoFallAcceleration[LogoBlockCount];
extern float LogoClock;
extern float LogoSpinStep;
extern std::uint8_t LogoPromptShown;
extern std::int32_t LogoPhase;  // 0 intro, 1 title
extern float TitleCountdown;

void EnterLogoScreen();
void UpdateLogoScreen(float elapsed);
void HandleLogoScreenMessage(std::int32_t message);
void ShowVersionLabel();

// "vDD.MM.YYYY" of the file's last-write date in local time into out (at least 16
// characters); 0 when the file's time cannot be read.
std::int32_t FormatVersionText(const char* path, char* out, std::uint32_t size);
