// Vertex-shader assembler: vs.1.0 / vs.1.1 source text to the token form of
// gfx/shader_tokens.h, which the device's CreateVertexShader takes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gfxx/buffer.h"
#include "platform/os/types.h"

namespace gfxx {

// Assembles exactly `length` bytes of `source` (a zero byte before that also
// ends the text). On success *compiled receives the tokens (a whole number of
// 32-bit words, the end token last) and the result is os::kOk. On failure the
// result is negative, *compiled receives null, and *errors (when asked for)
// receives a zero-terminated text with one "line N: ..." entry per fault.
// flags is accepted and ignored; *constants, when asked for, always receives
// null (def values stay inside the tokens). Any out pointer may be null.
os::Result AssembleVertexShader(const char* source, std::size_t length, std::uint32_t flags,
                                Buffer** constants, Buffer** compiled, Buffer** errors);

// The same over a whole file. `path` is a program path (backslashes allowed,
// matched as os does); a missing file gives os::kFail with an error text.
os::Result AssembleVertexShaderFromFile(const char* path, std::uint32_t flags, Buffer** constants,
                                        Buffer** compiled, Buffer** errors);

}  // namespace gfxx
