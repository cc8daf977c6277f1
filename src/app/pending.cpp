// Temporary empty bodies for calls whose owners have not implemented them yet, so
// the program links and runs. Each owner deletes its stand-ins here when the real
// function lands.
#include "app/game_app.h"
#include "overlay/bitmap_font.h"
#include "overlay/fade.h"
#include "overlay/slots.h"
#include "overlay/text_entry.h"

// Bitmap fonts.
BitmapFont::BitmapFont() {}
BitmapFont::~BitmapFont() {}
os::Result BitmapFont::Load(gfx::Device*, const gfx::Caps*, const char*, std::int32_t) { return 0; }
os::Result BitmapFont::OnDeviceRestored() { return 0; }
os::Result BitmapFont::OnDeviceLost() { return 0; }
os::Result BitmapFont::OnDeviceDestroyed() { return 0; }
os::Result BitmapFont::DrawStringShadowed(float, float, const char*) { return 0; }
std::int32_t GetGlyphAdvance(std::int32_t, std::uint8_t) { return 0; }

// Fade.
float FadeTime = 0.0f;
void CreateFadeQuad() {}
void ReleaseFadeQuad() {}
void AdvanceFade() {}
void DrawFade() {}

// Slots and cursor.
void RedrawVisibleSlots() {}
void SetArrowCursor() {}

// Text entry.
std::uint8_t TextEntryActive = 0;
void HandleTextEntryKey() {}

// Sprite pass.
os::Result GameApp::DrawScreenSprites() { return 0; }
