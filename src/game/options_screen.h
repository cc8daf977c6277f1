// The options screen: music and sound toggles and the volume slider, written to the
// options file on accept.
#pragma once

#include <cstdint>

extern std::int32_t OptionsHoverButton;

void EnterOptionsScreen();
void HandleOptionsScreenMessage(std::int32_t message);
void RefreshOptionLabels();
