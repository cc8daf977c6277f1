// Any bytes as an asset list, through its count pass and its load pass (no device: every
// name that opens is read into the pool, no device copy is made). The count pass counts two
// work units for each name worked out here from the same bytes: the text up to a zero byte,
// each name ending at a carriage return, the line ends after it skipped, names of no
// characters or of more than AssetNameLimit left out, and the last one left out when no
// carriage return ends it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/game_app.h"
#include "common/fuzz_input.h"
#include "game/loading_screen.h"
#include "media/mesh_object.h"

namespace {

std::int32_t CountNames(const std::uint8_t* data, std::size_t size) {
  const std::size_t end = strnlen(reinterpret_cast<const char*>(data), size);
  std::int32_t names = 0;
  std::size_t length = 0;
  bool lineEnds = false;  // in the run of line ends after a name
  for (std::size_t i = 0; i < end; ++i) {
    const bool cr = data[i] == '\r', lf = data[i] == '\n';
    if (lineEnds && (cr || lf)) continue;
    lineEnds = false;
    if (!cr) {
      ++length;
      continue;
    }
    if (length > 0 && length <= static_cast<std::size_t>(AssetNameLimit)) ++names;
    length = 0;
    lineEnds = true;
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteInput("level/e_mesh.txt", data, size);
  GameApp& app = Application;
  app.device = nullptr;
  app.loadTotal = 0;
  app.listsRemaining = 1;
  app.LoadAssetList("level\\e_mesh.txt", 1);
  const std::int32_t names = CountNames(data, size);
  if (app.loadTotal != 2 * names) __builtin_trap();

  app.listsRemaining = 1;
  app.meshPoolCount = 0;
  app.loadProgress = 0;
  app.LoadAssetList("level\\e_mesh.txt", 0);
  if (app.meshPoolCount < 0 || app.meshPoolCount > MeshPoolSize || app.meshPoolCount > names)
    __builtin_trap();
  for (MeshObject* entry : app.meshPool) {
    entry->Destroy();
    std::snprintf(entry->name, sizeof entry->name, "%s", EmptyMeshName);
  }
  app.meshPoolCount = 0;
  return 0;
}
