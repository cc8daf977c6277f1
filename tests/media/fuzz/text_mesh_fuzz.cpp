// Any text through the program's own .x mesh reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/mesh_object.h"
#include "media/text_mesh_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly the file and its terminating zero, as the whole-file read gives it.
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  MeshObject mesh(EmptyMeshName);
  ParseTextMeshText(&mesh, text.data(), size, "fuzz.x");
  for (int l = 0; l < MeshDetailLevels; ++l)
    for (int i = 0; i < mesh.indexCount[l]; ++i)
      if (mesh.indices[l][i] >= mesh.vertexCount[l]) __builtin_trap();
  return 0;
}
