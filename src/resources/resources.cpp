/*
 * Holds the resources as constants and hands out pointers to them by number. The pictures are
 * written as rows of letters; Paint turns each into 32 x 32 pixels while compiling, and a
 * ResourceImage then pairs those pixels with a size and hot spot. Each load function knows the
 * numbers of its own kind alone and answers null to others. What they return has static storage:
 * it stays valid for the whole run, is shared by all callers and must not be freed.
 */
#include "resources/resources.h"

#include <array>

namespace {

// ---- Accelerator table 113 -------------------------------------------------------------

constexpr os::AcceleratorEntry AcceleratorEntries[] = {
    {os::AccelControl, os::VK_F2, 40002},        // choose device
    {os::AccelAlt, os::VK_RETURN, 40003},        // window / full screen
    {os::AccelAlt, static_cast<std::uint8_t>('X'), 40006},  // exit
};
// Unlike the dialog's count further down, this 3 is written by hand and has to follow the number
// of entries above.
constexpr os::AcceleratorTable Accelerators{AcceleratorEntries, 3};

// ---- Dialog 144 ----------------------------------------------------------------------------

using os::ControlKind;
// Each row gives identifier, kind, text, then x, y, width and height inside the 267 x 121 dialog:
// OK starts at 210, 10 and, being 50 x 14, ends at 260, 24. The group boxes and labels share -1,
// so they cannot be told apart by identifier. A label and its list share a y, as with 15 for the
// adapter. The lists' height of 100 runs over the rows below, as in Windows templates, where it
// includes the dropped-down part.
constexpr os::DialogControl SelectDeviceControls[] = {
    {DialogAdapterList, ControlKind::ComboList, "", 90, 15, 105, 100, false},
    {DialogDeviceList, ControlKind::ComboList, "", 90, 30, 105, 100, false},
    {DialogWindowRadio, ControlKind::RadioButton, "Use desktop &window", 10, 60, 85, 15, true},
    {DialogFullscreenRadio, ControlKind::RadioButton, "&Fullscreen mode", 10, 75, 75, 15, false},
    {DialogStereoRadio, ControlKind::RadioButton, "Fullscreen &stereo", 10, 90, 75, 15, false},
    {DialogModeList, ControlKind::ComboList, "", 90, 75, 105, 100, true},
    {DialogMultisampleList, ControlKind::ComboList, "", 90, 90, 105, 100, false},
    {os::IDOK, ControlKind::DefaultButton, "OK", 210, 10, 50, 14, false},
    {os::IDCANCEL, ControlKind::PushButton, "Cancel", 210, 30, 50, 14, false},
    {-1, ControlKind::GroupBox, "Rendering device", 5, 5, 200, 45, false},
    {-1, ControlKind::Label, "&Adapter:", 20, 15, 65, 10, true},
    {-1, ControlKind::Label, "D3D &device:", 20, 30, 65, 11, true},
    {-1, ControlKind::GroupBox, "Rendering mode", 5, 50, 200, 60, false},
};
// The count is worked out from the array, so a control can be added above without a change here.
constexpr os::DialogTemplate SelectDeviceDialog{
    "Select Device", 267, 121, SelectDeviceControls,
    static_cast<int>(sizeof SelectDeviceControls / sizeof SelectDeviceControls[0])};

// ---- Pictures ------------------------------------------------------------------------------

// Pictures are drawn from rows of characters: '.' transparent, 'k' outline, 'w' fill,
// 'b' / 'o' / 'y' the icon's colours.
constexpr std::uint32_t Colour(char c) {
  switch (c) {
    case 'k': return 0xFF101010u;
    case 'w': return 0xFFF4F4F4u;
    case 'b': return 0xFF1E3A78u;
    case 'o': return 0xFFE07A1Eu;
    case 'y': return 0xFFF2D14Au;
    // A grey that only the icon uses, for the window rim, legs and ground.
    case 'g': return 0xFF8A8F98u;
    // The dot ends up here, and so does any letter without a case: alpha 0, so a mistyped letter
    // shows as a hole in the picture.
    default: return 0x00000000u;
  }
}

using Rows = std::array<const char*, 32>;

// Pixels are stored row after row from the top: column 5 of row 1 lands at 1 * 32 + 5 = 37. The
// array starts out as zeros, so a row shorter than 32 letters leaves its right end transparent,
// and letters past the 32nd are ignored. A row left out of the list would be a null pointer, which
// the compiler rejects because the pictures are constant expressions.
constexpr std::array<std::uint32_t, 32 * 32> Paint(const Rows& rows) {
  std::array<std::uint32_t, 32 * 32> pixels{};
  for (int y = 0; y < 32; ++y) {
    const char* row = rows[y];
    for (int x = 0; x < 32 && row[x] != 0; ++x) pixels[y * 32 + x] = Colour(row[x]);
  }
  return pixels;
}

// A lander over a pad, on the night-blue tile of the program.
constexpr Rows IconRows = {
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbwbbbbbbbbbbbbbwbbbb", "bbbwbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbkkkkkkbbbbbbbbbbbbb", "bbbbbbbbbbbbkwwwwwwkbbbbbbbbbbbb",
    "bbbbbbbbbbbkwwggggwwkbbbbbbbbbbb", "bbbbbbbbbbbkwgbbbbgwkbbbbbbbbwbb",
    "bbbbbbbbbbbkwgbbbbgwkbbbbbbbbbbb", "bbbbbbbbbbbkwwggggwwkbbbbbbbbbbb",
    "bbbbbbbbbkkkwwwwwwwwkkkbbbbbbbbb", "bbbbbbbbkwwwwwwwwwwwwwwkbbbbbbbb",
    "bbbbbbbbkwwggwwwwwwggwwkbbbbbbbb", "bbbbbbbbkwwwwwwwwwwwwwwkbbbbbbbb",
    "bbbbbbbbbkkkkkkkkkkkkkkbbbbbbbbb", "bbbbbbbbkgkbbbbbbbbbbkgkbbbbbbbb",
    "bbbbbbbkgkbbbbkokbbbbbkgkbbbbbbb", "bbbbbbkgkbbbbkoyokbbbbbkgkbbbbbb",
    "bbbbbkkkbbbbbkoyokbbbbbbkkkbbbbb", "bbbbbbbbbbbbbbkoyokbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbkokbbbbbbbbbbbbbbb", "bbbbbbbbbbbbbbbkbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "bbbbbbkkkkkkkkkkkkkkkkkkkkbbbbbb",
    "bbbbbkyyyyyyyyyyyyyyyyyyyykbbbbb", "bbbbbkkkkkkkkkkkkkkkkkkkkkkbbbbb",
    "ggggggggggggggggggggggggggggggg", "ggggggggggggggggggggggggggggggg",
    "ggggggggggggggggggggggggggggggg", "ggggggggggggggggggggggggggggggg",
};

// A pointing hand, its finger tip at the hot spot.
constexpr Rows HandRows = {
    ".....kk.........................", "....kwwk........................",
    "....kwwk........................", "....kwwk........................",
    "....kwwk........................", "....kwwkkk......................",
    "....kwwkwwkkk...................", "....kwwkwwkwwkk.................",
    ".kk.kwwkwwkwwkwk................", "kwwkkwwwwwwwwkwwk...............",
    "kwwwkwwwwwwwwwwwk...............", ".kwwwwwwwwwwwwwwk...............",
    "..kwwwwwwwwwwwwwk...............", "..kwwwwwwwwwwwwwk...............",
    "...kwwwwwwwwwwwk................", "...kwwwwwwwwwwwk................",
    "....kwwwwwwwwwk.................", "....kwwwwwwwwwk.................",
    "....kkkkkkkkkkk.................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
};

// An arrow.
constexpr Rows ArrowRows = {
    "k...............................", "kk..............................",
    "kwk.............................", "kwwk............................",
    "kwwwk...........................", "kwwwwk..........................",
    "kwwwwwk.........................", "kwwwwwwk........................",
    "kwwwwwwwk.......................", "kwwwwwwwwk......................",
    "kwwwwwkkkkk.....................", "kwwkwwk.........................",
    "kwk.kwwk........................", "kk..kwwk........................",
    "k....kwwk.......................", ".....kwwk.......................",
    "......kk........................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
};

// These arrays need static storage: the images below keep bare pointers into them, and such
// pointers are constants only for static objects.
constexpr auto IconPixels = Paint(IconRows);
constexpr auto HandPixels = Paint(HandRows);
constexpr auto ArrowPixels = Paint(ArrowRows);

constexpr ResourceImage IconImage{32, 32, 0, 0, IconPixels.data()};
// The hot spot 5, 0 is the first outline letter in the top row of HandRows. Redrawing the hand
// with its finger elsewhere means moving these numbers too.
constexpr ResourceImage HandCursorImage{32, 32, 5, 0, HandPixels.data()};
// The arrow's tip is the letter at column 0 of row 0, hence 0, 0.
constexpr ResourceImage SpareCursorImage{32, 32, 0, 0, ArrowPixels.data()};

}  // namespace

const os::AcceleratorTable* LoadAcceleratorTable(int id) {
  return id == ResourceAccelerators ? &Accelerators : nullptr;
}

const os::DialogTemplate* LoadDialogTemplate(int id) {
  return id == ResourceSelectDeviceDialog ? &SelectDeviceDialog : nullptr;
}

const ResourceImage* LoadIconImage(int id) { return id == ResourceIcon ? &IconImage : nullptr; }

// The hand and the arrow are the two numbers known here; the icon's number gives null, although
// its picture has the same type.
const ResourceImage* LoadCursorImage(int id) {
  if (id == ResourceHandCursor) return &HandCursorImage;
  if (id == ResourceSpareCursor) return &SpareCursorImage;
  return nullptr;
}
