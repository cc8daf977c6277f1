// The text .x reader's scan over a file already in memory.
#pragma once

#include <cstddef>
#include <cstdint>

class MeshObject;

// `text` holds `size` bytes followed by one zero byte. Messages name `fileName`.
// 1 on success, 0 on failure; the same rules as MeshObject::ParseTextMeshFile.
std::int32_t ParseTextMeshText(MeshObject* mesh, const char* text, std::size_t size,
                               const char* fileName);
