// The program's resources, as data: the window icon, the two cursor pictures, the
// accelerator table and the "Select Device" dialog template, found by their numbers.
#pragma once

#include <cstdint>

#include "platform/os/os.h"

constexpr int ResourceIcon = 101;
constexpr int ResourceAccelerators = 113;
constexpr int ResourceSelectDeviceDialog = 144;
constexpr int ResourceHandCursor = 147;
constexpr int ResourceSpareCursor = 153;  // present, never loaded

// Control identifiers of the "Select Device" dialog.
constexpr int DialogDeviceList = 1000;
constexpr int DialogAdapterList = 1002;
constexpr int DialogModeList = 1003;
constexpr int DialogMultisampleList = 1004;
constexpr int DialogWindowRadio = 1016;
constexpr int DialogStereoRadio = 1017;
constexpr int DialogFullscreenRadio = 1018;

// A 32 x 32 picture in 0xAARRGGBB, top row first, with the cursor's hot spot.
struct ResourceImage {
  int width;
  int height;
  int hotX;
  int hotY;
  const std::uint32_t* pixels;
};

// Null for numbers that are not of that kind.
const os::AcceleratorTable* LoadAcceleratorTable(int id);
const os::DialogTemplate* LoadDialogTemplate(int id);
const ResourceImage* LoadIconImage(int id);
const ResourceImage* LoadCursorImage(int id);
