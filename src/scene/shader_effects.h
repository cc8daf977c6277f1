// Vertex-shader effects.
#pragma once

#include <cstdint>

// 1 when every shader file was handled, 0 at the first failure.
std::int32_t LoadVertexShaders();
void DeleteVertexShaders();
