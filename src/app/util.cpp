/*
 * Collects helpers for file loading, string conversion, matrices, windows and input, random
 * numbers, money text and debug output. File loading goes through ReadWholeFile, after which the
 * caller either owns an unlocked block or finds a locked one in the LockedFile globals. The
 * registry readers hand back the caller's default and the writers report failure. The matrix
 * builders put translation in the fourth row, matching the row vectors that TransformPoint
 * multiplies. The number formatters return static buffers, each overwritten by the next call of
 * the same function.
 */
#include "app/util.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/screens.h"
#include "app/text_table.h"
#include "platform/os/os.h"

std::int32_t LockedFileSize = 0;
char* LockedFileData = nullptr;
os::MemBlock* LockedFileHandle = nullptr;

// ---- Files and paths ---------------------------------------------------------------------

std::int32_t FileExists(const char* name) {
  if (name == nullptr) return 0;
  os::File* file = os::OpenForRead(name);
  if (file == nullptr) return 0;
  os::Close(file);
  return 1;
}

namespace {

struct WholeFile {
  os::File* file = nullptr;
  os::MemBlock* block = nullptr;
  char* data = nullptr;
  std::uint32_t size = 0;
  std::uint32_t bytesRead = 0;
};

// Opens, sizes, allocates a zero-filled block one byte longer than the file, locks it and
// reads the file into it. The file is left open for the caller to close. False (with
// everything released) on any failure.
bool ReadWholeFile(const char* name, bool acceptEmpty, WholeFile* out) {
  if (name == nullptr) return false;
  os::File* file = os::OpenForRead(name);
  if (file == nullptr) return false;
  const std::int64_t size = os::FileSize(file);
  // The upper limit keeps the size plus the extra byte within a signed 32-bit value: the largest
  // accepted file has 0x7FFFFFFE bytes.
  if (size < 0 || size >= 0x7FFFFFFF || (size == 0 && !acceptEmpty)) {
    os::Close(file);
    return false;
  }
  const auto bytes = static_cast<std::uint32_t>(size);
  os::MemBlock* block = os::AllocZeroed(bytes + 1);
  if (block == nullptr) {
    os::Close(file);
    return false;
  }
  if (os::BlockSize(block) < bytes + 1) {
    os::Close(file);
    os::Free(block);
    return false;
  }
  char* data = os::Lock(block);
  if (data == nullptr) {
    os::Close(file);
    os::Free(block);
    return false;
  }
  // The block may be larger than asked for, so all of it is cleared; the data then ends in a zero
  // byte even if the read comes up short.
  std::memset(data, 0, os::BlockSize(block));
  out->bytesRead = bytes > 0 ? os::ReadBytes(file, data, bytes) : 0;
  out->file = file;
  out->block = block;
  out->data = data;
  out->size = bytes;
  return true;
}

}  // namespace

// Rejects an empty file. The caller owns the returned block, has to lock it to reach the data and
// free it afterwards; size receives the bytes actually read, not the file's length.
os::MemBlock* ReadFileToMemory(const char* name, std::uint32_t* size) {
  WholeFile whole;
  if (!ReadWholeFile(name, false, &whole)) return nullptr;
  os::Unlock(whole.block);
  os::Close(whole.file);
  if (size != nullptr) *size = whole.bytesRead;
  return whole.block;
}

// Accepts an empty file, unlike ReadFileToMemory. The globals are set only after the close
// succeeds, so a failed call leaves them as they were. A block from an earlier call is not freed
// here.
std::int32_t ReadFileLocked(const char* name) {
  WholeFile whole;
  if (!ReadWholeFile(name, true, &whole)) return 0;
  if (!os::Close(whole.file)) {
    os::Unlock(whole.block);
    os::Free(whole.block);
    return 0;
  }
  LockedFileSize = static_cast<std::int32_t>(whole.size);
  LockedFileData = whole.data;
  LockedFileHandle = whole.block;
  return 1;
}

char* GetSdkMediaFolder() {
  static char folder[MaxPath];
  // No registry to ask: the folder is always unknown.
  folder[0] = '\0';
  return folder;
}

namespace {

bool OpensForRead(const char* name) {
  os::File* file = os::OpenForRead(name);
  if (file == nullptr) return false;
  os::Close(file);
  return true;
}

}  // namespace

// Tries the name as given, then below the media folder. out must have room for MaxPath bytes, and
// longer paths are cut.
os::Result ResolveMediaPath(char* out, const char* name) {
  if (out == nullptr || name == nullptr) return os::kInvalidArg;
  std::snprintf(out, MaxPath, "%s", name);
  if (OpensForRead(out)) return os::kOk;
  std::snprintf(out, MaxPath, "%s%s", GetSdkMediaFolder(), name);
  if (OpensForRead(out)) return os::kOk;
  // The second attempt overwrote out, so the plain name goes back in for callers that ignore the
  // result, as the texture and shader loaders do.
  std::snprintf(out, MaxPath, "%s", name);
  return os::kFail;
}

// ---- Registry ----------------------------------------------------------------------------

os::Result ReadRegistryString(RegistryKey, const char*, char* out, std::uint32_t sizeInBytes,
                              const char* defaultValue) {
  if (out != nullptr && sizeInBytes > 0)
    std::snprintf(out, sizeInBytes, "%s", defaultValue != nullptr ? defaultValue : "");
  return os::kOk;
}

os::Result WriteRegistryString(RegistryKey, const char*, const char*) { return os::kFail; }

os::Result ReadRegistryInt(RegistryKey, const char*, std::int32_t* out, std::int32_t defaultValue) {
  if (out != nullptr) *out = defaultValue;
  return os::kOk;
}

os::Result WriteRegistryInt(RegistryKey, const char*, std::int32_t) { return os::kFail; }

os::Result ReadRegistryDword(RegistryKey, const char*, std::uint32_t* out,
                             std::uint32_t defaultValue) {
  if (out != nullptr) *out = defaultValue;
  return os::kOk;
}

os::Result WriteRegistryDword(RegistryKey, const char*, std::uint32_t) { return os::kFail; }

os::Result ReadRegistryGuid(RegistryKey, const char*, Guid* out, const Guid* defaultValue) {
  // Without a default, out keeps what it held.
  if (out != nullptr && defaultValue != nullptr) std::memcpy(out, defaultValue, sizeof(Guid));
  return os::kOk;
}

os::Result WriteRegistryGuid(RegistryKey, const char*, Guid) { return os::kFail; }

// ---- Strings -----------------------------------------------------------------------------

void AnsiToWide(wchar_t* dest, const char* source, int count) {
  if (dest == nullptr || source == nullptr) return;
  // -1 means the whole string with its terminator, so dest must have room for both.
  if (count == -1) {
    std::size_t i = 0;
    // Going through unsigned char keeps bytes from 0x80 up positive: 0xE9 becomes 0x00E9.
    for (; source[i] != '\0'; ++i) dest[i] = static_cast<unsigned char>(source[i]);
    dest[i] = 0;
    return;
  }
  if (count < 1) return;
  int i = 0;
  // count includes the terminator: "hello" with count 3 gives "he". A shorter source is ended
  // right behind its text and the last slot is zeroed as well, while the slots between stay as
  // they were.
  for (; i < count - 1 && source[i] != '\0'; ++i) dest[i] = static_cast<unsigned char>(source[i]);
  if (i < count - 1) dest[i] = 0;
  dest[count - 1] = 0;
}

namespace {

char NarrowChar(wchar_t c) {
  // wchar_t can be signed, hence the lower test; anything that does not fit one byte becomes a
  // question mark.
  return (c >= 0 && c <= 0xFF) ? static_cast<char>(static_cast<unsigned char>(c)) : '?';
}

}  // namespace

void WideToAnsi(char* dest, const wchar_t* source, int count) {
  if (dest == nullptr || source == nullptr) return;
  if (count == -1) {
    std::size_t i = 0;
    for (; source[i] != 0; ++i) dest[i] = NarrowChar(source[i]);
    dest[i] = '\0';
    return;
  }
  if (count < 1) return;
  int i = 0;
  for (; i < count - 1 && source[i] != 0; ++i) dest[i] = NarrowChar(source[i]);
  if (i < count - 1) dest[i] = '\0';
  dest[count - 1] = '\0';
}

// Unlike the wide conversions, a positive count here follows strncpy: a short source is padded
// with zeros, but a source of count characters or more gets no terminator. Negative counts other
// than -1 copy nothing.
void CopyString(char* dest, const char* source, int count) {
  if (dest == nullptr || source == nullptr) return;
  if (count == -1)
    std::strcpy(dest, source);
  else if (count >= 0)
    std::strncpy(dest, source, static_cast<std::size_t>(count));
}

void CopyAnsiString(char* dest, const char* source, int count) { CopyString(dest, source, count); }

void AnsiToWideChecked(wchar_t* dest, const char* source, int count) {
  if (dest != nullptr && source != nullptr) AnsiToWide(dest, source, count);
}

void WideToAnsiChecked(char* dest, const wchar_t* source, int count) {
  if (dest != nullptr && source != nullptr) WideToAnsi(dest, source, count);
}

// ---- Matrices and vectors ----------------------------------------------------------------

namespace {

void SetIdentity(gfx::Matrix* m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m->m[r][c] = r == c ? 1.0f : 0.0f;
}

float Sin(float angle) { return static_cast<float>(std::sin(static_cast<double>(angle))); }
float Cos(float angle) { return static_cast<float>(std::cos(static_cast<double>(angle))); }

}  // namespace

// Written for row vectors: a quarter turn takes (0, 1, 0) to (0, 0, 1).
void MakeRotationX(gfx::Matrix* out, float angle) {
  if (out == nullptr) return;
  SetIdentity(out);
  out->_22 = Cos(angle);
  out->_23 = Sin(angle);
  out->_32 = -Sin(angle);
  out->_33 = Cos(angle);
}

// A quarter turn takes (0, 0, 1) to (1, 0, 0).
void MakeRotationY(gfx::Matrix* out, float angle) {
  if (out == nullptr) return;
  SetIdentity(out);
  out->_11 = Cos(angle);
  out->_13 = -Sin(angle);
  out->_31 = Sin(angle);
  out->_33 = Cos(angle);
}

// A quarter turn takes (1, 0, 0) to (0, 1, 0).
void MakeRotationZ(gfx::Matrix* out, float angle) {
  if (out == nullptr) return;
  SetIdentity(out);
  out->_11 = Cos(angle);
  out->_12 = Sin(angle);
  out->_21 = -Sin(angle);
  out->_22 = Cos(angle);
}

void MakeTranslationMatrix(gfx::Matrix* out, const gfx::Vector3* v) {
  if (out == nullptr || v == nullptr) return;
  MakeTranslationMatrixXyz(out, v->x, v->y, v->z);
}

void MakeTranslationMatrixXyz(gfx::Matrix* out, float x, float y, float z) {
  if (out == nullptr) return;
  SetIdentity(out);
  out->_41 = x;
  out->_42 = y;
  out->_43 = z;
}

os::Result TransformPoint(gfx::Vector3* out, const gfx::Vector3* p, const gfx::Matrix* m) {
  if (out == nullptr || p == nullptr || m == nullptr) return os::kInvalidArg;
  const float w = p->x * m->_14 + p->y * m->_24 + p->z * m->_34 + m->_44;
  // A w this close to zero cannot be divided by, so the call fails before out is touched.
  if (std::fabs(w) < 1e-5f) return os::kInvalidArg;
  // All three sums are computed before any result is stored, so out may be the same vector as p.
  const float x = p->x * m->_11 + p->y * m->_21 + p->z * m->_31 + m->_41;
  const float y = p->x * m->_12 + p->y * m->_22 + p->z * m->_32 + m->_42;
  const float z = p->x * m->_13 + p->y * m->_23 + p->z * m->_33 + m->_43;
  out->x = x / w;
  out->y = y / w;
  out->z = z / w;
  return os::kOk;
}

// Computes b times a, so with row vectors b acts first. If a moves by 5 along x and b is a quarter
// turn about z, (1, 0, 0) first becomes (0, 1, 0) and then (5, 1, 0).
gfx::Matrix* MultiplyMatrices(gfx::Matrix* out, const gfx::Matrix* a, const gfx::Matrix* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return out;
  // The separate product lets out be the same matrix as a or b.
  gfx::Matrix product;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += b->m[r][k] * a->m[k][c];
      product.m[r][c] = sum;
    }
  *out = product;
  return out;
}

float ComputeVectorLength(const gfx::Vector3* v) {
  if (v == nullptr) return 0.0f;
  const float squared = v->x * v->x + v->y * v->y + v->z * v->z;
  return static_cast<float>(std::sqrt(static_cast<double>(squared)));
}

gfx::Vector3* NormalizeVector(gfx::Vector3* out, const gfx::Vector3* v) {
  if (out == nullptr || v == nullptr) return out;
  const float length = ComputeVectorLength(v);
  if (length == 0.0f) {
    *out = gfx::Vector3{};
    return out;
  }
  const float scale = 1.0f / length;
  out->x = v->x * scale;
  out->y = v->y * scale;
  out->z = v->z * scale;
  return out;
}

float ComputePointDistance(gfx::Vector3 a, gfx::Vector3 b) {
  const gfx::Vector3 d{b.x - a.x, b.y - a.y, b.z - a.z};
  return ComputeVectorLength(&d);
}

// ---- Window, mouse, keyboard, randomness -------------------------------------------------

void CentreWindow(os::Window* window, os::Window* other) {
  if (window == nullptr) return;
  const os::Rect own = os::GetWindowRect(window);
  const os::Rect around = other != nullptr ? os::GetWindowRect(other) : os::GetDesktopRect();
  const std::int32_t width = own.right - own.left;
  const std::int32_t height = own.bottom - own.top;
  const std::int32_t otherWidth = around.right - around.left;
  const std::int32_t otherHeight = around.bottom - around.top;
  // A window larger than its surroundings in either direction stays where it is. Otherwise 640 x
  // 480 on a 1024 x 768 desktop at the origin goes to left 192, top 144.
  if (otherWidth < width || otherHeight < height) return;
  const std::int32_t left = around.left + (otherWidth - width) / 2;
  const std::int32_t top = around.top + (otherHeight - height) / 2;
  os::PlaceWindow(window, os::Rect{left, top, left + width, top + height}, false);
}

bool CentreCursor(os::Window* window) {
  if (window == nullptr) return false;
  const os::Rect r = os::GetWindowRect(window);
  return os::SetCursorPos(
      os::Point{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2});
}

// All four edges count as inside; x1 must not exceed x2, nor y1 exceed y2.
bool IsMouseInRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  return x1 <= MouseX && MouseX <= x2 && y1 <= MouseY && MouseY <= y2;
}

std::int32_t IsKeyDown(std::int8_t key) {
  // A signed 8-bit key makes codes from 128 up negative; those are reported as not pressed.
  if (key < 0) return 0;
  return os::IsKeyDownNow(static_cast<std::uint8_t>(key)) ? 1 : 0;
}

std::int32_t RandomBelow(std::int32_t n) {
  // No random number is drawn here, so the generator does not advance.
  if (n < 2) return 0;
  const std::int32_t r = os::NextRandom();
  // The product wraps as 32-bit arithmetic does; a wrapped result is caught below.
  const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) *
                                                 static_cast<std::uint32_t>(r));
  // Scales the draw by n / 32768: n = 6 and r = 20000 give 120000 / 32768 = 3. With n = 100000 and
  // r = 30000 the product wraps to -1294967296, and the check returns 0.
  const std::int32_t result = product / 32768;
  return (result < 0 || result >= n) ? 0 : result;
}

bool IsNearlyEqual(float a, float b) { return std::fabs(a - b) < 0.001f; }

// ---- Number formatting -------------------------------------------------------------------

namespace {

constexpr int FormatBufferSize = 100;

// The decimal digits of |value| with `separator` between groups of three.
void GroupedDigits(std::int32_t value, char separator, char* out) {
  char digits[16];
  // Widening to 64 bits first gives even the smallest 32-bit value a magnitude: -2147483648
  // becomes 2147483648.
  std::snprintf(digits, sizeof digits, "%lld", std::llabs(static_cast<long long>(value)));
  const int count = static_cast<int>(std::strlen(digits));
  int o = 0;
  for (int i = 0; i < count; ++i) {
    const int fromEnd = count - i;  // 1 for the last digit
    // 1234567 gets separators where 6 and 3 digits remain, giving 1,234,567; i > 0 keeps 123456
    // from starting with one. At most 13 characters and the terminator go to out.
    if (i > 0 && fromEnd % 3 == 0) out[o++] = separator;
    out[o++] = digits[i];
  }
  out[o] = '\0';
}

}  // namespace

// For -1234 the French form is "- 1 234 $" and the other form "-$1,234".
char* FormatMoney(std::int32_t value) {
  static char buffer[FormatBufferSize];
  char digits[32];
  const bool french = LanguageFlags[LanguageFrench] != 0;
  GroupedDigits(value, french ? ' ' : ',', digits);
  if (french)
    std::snprintf(buffer, sizeof buffer, "%s%s $", value < 0 ? "- " : "", digits);
  else
    std::snprintf(buffer, sizeof buffer, "%s$%s", value < 0 ? "-" : "", digits);
  return buffer;
}

// The language plays no part, and the minus sign follows the dollar sign: -1234 gives "$-1,234".
char* FormatDollars(std::int32_t value) {
  static char buffer[FormatBufferSize];
  char digits[32];
  GroupedDigits(value, ',', digits);
  std::snprintf(buffer, sizeof buffer, "$%s%s", value < 0 ? "-" : "", digits);
  return buffer;
}

// Shows the magnitude only: -1234 gives "1,234".
char* FormatThousands(std::int32_t value) {
  static char buffer[FormatBufferSize];
  GroupedDigits(value, ',', buffer);
  return buffer;
}

// ---- Debug output ------------------------------------------------------------------------

void WriteDebugMessage(const char* message) {
  if (message != nullptr) os::DebugOutput(message);
  os::DebugOutput("\n");
}

void WriteDebugMessageArg(const char* message, const char* argument) {
  char text[256];
  std::snprintf(text, sizeof text, "%s %s", message != nullptr ? message : "",
                argument != nullptr ? argument : "");
  os::DebugOutput(text);
  os::DebugOutput("\n");
}

// Returns code unchanged, so a caller can trace and return it in one statement.
os::Result DebugTraceHr(const char* file, std::int32_t line, os::Result code,
                        const char* message) {
  char where[256];
  std::snprintf(where, sizeof where, "%s(%ld): ", file != nullptr ? file : "",
                static_cast<long>(line));
  os::DebugOutput(where);
  if (message != nullptr) os::DebugOutput(message);
  if (code != 0) {
    char hr[32];
    // The cast to 32 unsigned bits stops a negative code from widening to 16 hex digits where long
    // has 64 bits: -2147467259 prints as 80004005.
    std::snprintf(hr, sizeof hr, "(hr=%08lx)\n",
                  static_cast<unsigned long>(static_cast<std::uint32_t>(code)));
    os::DebugOutput(hr);
  }
  os::DebugOutput("\n");
  return code;
}

// Adds no line break, unlike the writers above; output is cut at 511 characters.
void DebugPrintf(const char* format, ...) {
  if (format == nullptr) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  os::DebugOutput(text);
}
