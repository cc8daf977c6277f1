// Translation of assembled vertex-shader tokens (gfx/shader_tokens.h) into
// ARB_vertex_program text for glProgramStringARB.
//
// Register mapping: cN -> program.env[N] (shared by every program, so constants
// persist across shader changes), vN -> vertex.attrib[N], rN -> temporaries,
// oPos / oD0 / oD1 / oTn / oFog / oPts -> result.*. The program converts the
// clip depth 0..w of the token form into GL's -w..w, passes texture coordinates
// as (u, v, 0, 1), and writes white to the colour when the shader does not.
// Clip y is negated (the device renders window rows top down), then
// program.env[kPixelOffsetParameter].xy times w is added: the device keeps its
// half-pixel shift there for every program. The fog coordinate is oFog, or the
// position's w while program.env[kTableFogParameter].x is 1 (and always w when the shader
// writes no oFog), so table fog works under every program.
// def'd constants become literals of the program and shadow the env registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/types.h"

namespace gfx {

constexpr unsigned kPixelOffsetParameter = 96;
// x: 1 while table fog is on (the fog coordinate is then the position's w), else 0.
constexpr unsigned kTableFogParameter = 97;
// The device's lighting programs: (range, cos phi/2, 1 / (cos theta/2 - cos phi/2), falloff)
// of fixed light n in kLightParameters + n.
constexpr unsigned kLightParameters = 98;

struct TranslatedShader {
  std::string text;                  // "!!ARBvp1.0 ... END"
  bool writesFog = false;            // oFog written: fog takes the factor from the vertex
  bool writesPointSize = false;      // oPts written
  std::uint32_t inputMask = 0;       // bit n: vN is read
  std::uint32_t texCoordMask = 0;    // bit n: oTn is written
};

// Reads at most `count` words of `tokens` (the program ends at its end token).
// Returns os::kOk and fills *out, or os::kFail with a reason in *error (when
// error is not null). out must not be null.
os::Result TranslateVertexShader(const std::uint32_t* tokens, std::size_t count,
                                 TranslatedShader* out, std::string* error);

}  // namespace gfx
