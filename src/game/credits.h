// The credits page and the text page: static labels over the menu background with a
// Back button to the main menu.
#pragma once

#include <cstdint>

extern std::int32_t CreditsHoverButton;
extern std::int32_t TextPageHoverButton;

constexpr std::int32_t PageBackSlot = 70;

void EnterCreditsScreen();
void HandleCreditsScreenMessage(std::int32_t message);
void EnterTextPageScreen();
void HandleTextPageScreenMessage(std::int32_t message);
