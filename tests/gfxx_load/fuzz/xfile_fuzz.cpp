// Any bytes through the .x document parser and the mesh builder.
#include <cstddef>
#include <cstdint>

#include "platform/gfxx/gfxx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<gfxx::XFileDocument> doc;
  if (gfxx::XFileDocument::Parse(data, size, &doc) < 0) return 0;
  std::vector<gfxx::XMaterial> materials;
  gfxx::Mesh* mesh = nullptr;
  if (gfxx::LoadMeshFromDocument(*doc, gfxx::MeshSystemMem, nullptr, &materials, &mesh) >= 0) {
    gfxx::ComputeNormals(mesh);
    mesh->Release();
  }
  return 0;
}
