// Any text through the program's own .x mesh reader; what it reads is written with the
// mesh writer and read back: the same faces, every value to the writer's six decimals, and
// a second write gives the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "common/fuzz_input.h"
#include "media/mesh_object.h"
#include "media/text_mesh_reader.h"

namespace {

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Numbers the writer's "%f" prints and the reader reads back: no infinities, no NaNs.
bool Writable(const MeshObject& m) {
  for (std::int32_t i = 0; i < m.vertexCount[0]; ++i) {
    const MeshVertex& v = m.vertices[0][i];
    for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.tu, v.tv})
      if (!std::isfinite(f)) return false;
  }
  return true;
}

// A value printed with six decimals and read back as a float.
bool Near(float wrote, float read) {
  return std::fabs(double(wrote) - double(read)) <= 5e-7 + std::fabs(double(wrote)) * 1.2e-7;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::EnterWorkFolder();
  // Exactly the file and its terminating zero, as the whole-file read gives it.
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  MeshObject* read = Application.meshPool[0];
  MeshObject* again = Application.meshPool[1];
  const std::int32_t parsed = ParseTextMeshText(read, text.data(), size, "fuzz.x");
  for (int l = 0; l < MeshDetailLevels; ++l)
    for (int i = 0; i < read->indexCount[l]; ++i)
      if (read->indices[l][i] >= read->vertexCount[l]) __builtin_trap();

  if (parsed == 1 && Writable(*read)) {
    if (WriteMeshAsText("first.x", 0) != 1) __builtin_trap();
    if (again->ParseTextMeshFile("first.x") != 1) __builtin_trap();
    if (again->vertexCount[0] != read->vertexCount[0]) __builtin_trap();
    const std::int32_t faces = read->indexCount[0] / 3;
    if (again->indexCount[0] != faces * 3) __builtin_trap();
    for (std::int32_t i = 0; i < faces * 3; ++i)
      if (again->indices[0][i] != read->indices[0][i]) __builtin_trap();
    for (std::int32_t i = 0; i < read->vertexCount[0]; ++i) {
      const MeshVertex& a = read->vertices[0][i];
      const MeshVertex& b = again->vertices[0][i];
      if (!Near(a.x, b.x) || !Near(a.y, b.y) || !Near(a.z, b.z) || !Near(a.nx, b.nx) ||
          !Near(a.ny, b.ny) || !Near(a.nz, b.nz) || !Near(a.tu, b.tu) || !Near(a.tv, b.tv))
        __builtin_trap();
    }
    if (WriteMeshAsText("second.x", 1) != 1) __builtin_trap();
    if (ReadAll("first.x") != ReadAll("second.x")) __builtin_trap();
  }
  // Destroy keeps the counts; the next input starts from none.
  for (MeshObject* m : {read, again}) {
    m->Destroy();
    for (int l = 0; l < MeshDetailLevels; ++l) m->vertexCount[l] = m->indexCount[l] = 0;
  }
  return 0;
}
