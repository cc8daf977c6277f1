// Shared by the mesh object's source files.
#pragma once

#include <cstdint>

class MeshObject;

// Elements of a texture array, which always holds at least one.
std::uint32_t MeshTextureSlots(const MeshObject* m);
