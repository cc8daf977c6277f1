// Basic types shared by the whole platform layer and the program: result codes in
// the HRESULT shape (negative means failure), the window handle, message parameters
// and rectangles.
#pragma once

#include <cstdint>

namespace os {

using Result = std::int32_t;

constexpr Result kOk = 0;
constexpr Result kFalse = 1;
constexpr Result kNotImplemented = static_cast<Result>(0x80004001u);
constexpr Result kPointer = static_cast<Result>(0x80004003u);
constexpr Result kFail = static_cast<Result>(0x80004005u);
constexpr Result kOutOfMemory = static_cast<Result>(0x8007000Eu);
constexpr Result kInvalidArg = static_cast<Result>(0x80070057u);

constexpr bool Succeeded(Result r) { return r >= 0; }
constexpr bool Failed(Result r) { return r < 0; }

// A top-level window (the main window or a dialog). Opaque outside os.
struct Window;

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

struct Rect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Point {
  std::int32_t x = 0, y = 0;
};

}  // namespace os
