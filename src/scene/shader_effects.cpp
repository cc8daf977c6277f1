#include "scene/shader_effects.h"

std::int32_t LoadVertexShaders() { return 1; }
void DeleteVertexShaders() {}
