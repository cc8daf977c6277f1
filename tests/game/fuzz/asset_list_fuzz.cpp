// Any bytes as an asset list, through its count pass and its load pass (no device: every
// name that opens is read into the pool, no device copy is made).
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/game_app.h"
#include "common/fuzz_input.h"
#include "media/mesh_object.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteInput("level/e_mesh.txt", data, size);
  GameApp& app = Application;
  app.device = nullptr;
  app.loadTotal = 0;
  app.listsRemaining = 1;
  app.LoadAssetList("level\\e_mesh.txt", 1);
  // Two work units per name, and a name takes at least its carriage return.
  if (app.loadTotal < 0 || static_cast<std::size_t>(app.loadTotal) > 2 * size) __builtin_trap();

  app.listsRemaining = 1;
  app.meshPoolCount = 0;
  app.loadProgress = 0;
  app.LoadAssetList("level\\e_mesh.txt", 0);
  if (app.meshPoolCount < 0 || app.meshPoolCount > MeshPoolSize) __builtin_trap();
  for (MeshObject* entry : app.meshPool) {
    entry->Destroy();
    std::snprintf(entry->name, sizeof entry->name, "%s", EmptyMeshName);
  }
  app.meshPoolCount = 0;
  return 0;
}
