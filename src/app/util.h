// Small free functions the whole program leans on: whole-file reads into memory blocks,
// file presence, the media-path fallback, registry stand-ins, string conversion and
// copying, the program's own matrix and vector helpers, the bounded random number,
// window and cursor centring, number formatting and debug output.
//
// Text is single-byte; paths are at most MaxPath characters. GetSdkMediaFolder and the
// number formatters return static buffers that the next call overwrites.
#pragma once

#include <cstdint>

#include "platform/gfx/types.h"
#include "platform/os/types.h"

namespace os {
struct MemBlock;
}

constexpr int MaxPath = 260;

// ---- Files and paths ---------------------------------------------------------------------

// 1 when the name opens as an existing regular file; the contents are not read.
std::int32_t FileExists(const char* name);

// Reads the whole file into a new zero-filled block one byte longer than the file, so the
// contents are always zero-terminated. Null for a missing, unreadable or empty file. The
// size output (may be null) receives the number of bytes read. The caller locks, reads,
// unlocks and frees the block.
os::MemBlock* ReadFileToMemory(const char* name, std::uint32_t* size);

// The same read, but an empty file is accepted (a block holding only the zero byte) and
// the result goes to the three globals below, with the block left locked. 1 on success;
// on failure the globals keep what they held.
std::int32_t ReadFileLocked(const char* name);
extern std::int32_t LockedFileSize;       // bytes of the file, without the added zero
extern char* LockedFileData;              // the locked block
extern os::MemBlock* LockedFileHandle;    // unlock and free through this

// The SDK media folder from the registry followed by "\Media\"; there is no registry here,
// so always the empty string.
char* GetSdkMediaFolder();

// out (MaxPath characters) := the name when it opens, else the SDK media folder and the
// name when that opens (0 either way); else out := the name and E_FAIL. E_INVALIDARG
// when either pointer is null.
os::Result ResolveMediaPath(char* out, const char* name);

// ---- Registry (none on this platform: readers give their defaults, writers fail) ---------

using RegistryKey = void*;

struct Guid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};

os::Result ReadRegistryString(RegistryKey key, const char* name, char* out,
                              std::uint32_t sizeInBytes, const char* defaultValue);
os::Result WriteRegistryString(RegistryKey key, const char* name, const char* value);
os::Result ReadRegistryInt(RegistryKey key, const char* name, std::int32_t* out,
                           std::int32_t defaultValue);
os::Result WriteRegistryInt(RegistryKey key, const char* name, std::int32_t value);
os::Result ReadRegistryDword(RegistryKey key, const char* name, std::uint32_t* out,
                             std::uint32_t defaultValue);
os::Result WriteRegistryDword(RegistryKey key, const char* name, std::uint32_t value);
os::Result ReadRegistryGuid(RegistryKey key, const char* name, Guid* out,
                            const Guid* defaultValue);
os::Result WriteRegistryGuid(RegistryKey key, const char* name, Guid value);

// ---- Strings -----------------------------------------------------------------------------
// Counts are characters of the destination including the terminator; -1 means the whole
// source and its terminator. A null destination or source does nothing. Bytes 0x80..0xFF
// convert to and from the code points of the same value; wider characters become '?'.

void AnsiToWide(wchar_t* dest, const char* source, int count);
void WideToAnsi(char* dest, const wchar_t* source, int count);
// count -1: the whole string; else exactly count characters as strncpy does (no
// terminator when the source is that long).
void CopyString(char* dest, const char* source, int count);
void CopyAnsiString(char* dest, const char* source, int count);
void AnsiToWideChecked(wchar_t* dest, const char* source, int count);
void WideToAnsiChecked(char* dest, const wchar_t* source, int count);

// ---- Matrices and vectors (row vectors: p' = p * M) --------------------------------------

void MakeRotationX(gfx::Matrix* out, float angle);
void MakeRotationY(gfx::Matrix* out, float angle);
void MakeRotationZ(gfx::Matrix* out, float angle);
void MakeTranslationMatrix(gfx::Matrix* out, const gfx::Vector3* v);
void MakeTranslationMatrixXyz(gfx::Matrix* out, float x, float y, float z);

// out := p * m with the divide by w; E_INVALIDARG (out untouched) when |w| < 1e-5.
// out may be p.
os::Result TransformPoint(gfx::Vector3* out, const gfx::Vector3* p, const gfx::Matrix* m);

// out := b x a (note the order): a point transformed by out goes through b first, then a.
// So passing (out, T, R) gives "rotate by R, then translate by T". out may be a or b.
gfx::Matrix* MultiplyMatrices(gfx::Matrix* out, const gfx::Matrix* a, const gfx::Matrix* b);

float ComputeVectorLength(const gfx::Vector3* v);
// out := v / |v|; a zero vector gives the zero vector. out may be v.
gfx::Vector3* NormalizeVector(gfx::Vector3* out, const gfx::Vector3* v);
float ComputePointDistance(gfx::Vector3 a, gfx::Vector3 b);

// ---- Window, mouse, keyboard, randomness -------------------------------------------------

// Centres `window` on `other` (null: the desktop) when `other` is at least as wide and as
// high; the size is kept.
void CentreWindow(os::Window* window, os::Window* other);
// Puts the cursor at the centre of the window's outer rectangle.
bool CentreCursor(os::Window* window);
// MouseX, MouseY inside the rectangle, all four edges included.
bool IsMouseInRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
// 1 while the key (virtual-key code 0..127) is held.
std::int32_t IsKeyDown(std::int8_t key);
// A whole number in 0..n-1 from the runtime's generator; 0 without drawing when n < 2.
std::int32_t RandomBelow(std::int32_t n);
bool IsNearlyEqual(float a, float b);

// ---- Number formatting (static buffers) --------------------------------------------------

// "$1,234,567" / "-$1,234,567"; with French texts "1 234 567 $" / "- 1 234 567 $".
char* FormatMoney(std::int32_t value);
// "$1,234,567" / "$-1,234,567".
char* FormatDollars(std::int32_t value);
// "1,234,567" for either sign.
char* FormatThousands(std::int32_t value);

// ---- Debug output ------------------------------------------------------------------------

// The message and a line feed.
void WriteDebugMessage(const char* message);
// "message argument" and a line feed, cut to 255 characters.
void WriteDebugMessageArg(const char* message, const char* argument);
// "file(line): message", then "(hr=xxxxxxxx)" when code is not 0, then a line feed.
// Returns code.
os::Result DebugTraceHr(const char* file, std::int32_t line, os::Result code,
                        const char* message);
// printf-style, cut to 511 characters, no line feed added.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
