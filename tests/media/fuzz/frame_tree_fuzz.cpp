// Any bytes as a .x file read into a frame tree, walked, searched and destroyed.
#include <cstddef>
#include <cstdint>

#include "common/fuzz_input.h"
#include "media/frame_node.h"
#include "media/mesh_object.h"

namespace {

void CountMesh(MeshObject*, void* argument) { ++*static_cast<int*>(argument); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteInput("fuzz.x", data, size);
  FrameNode root("root");
  root.LoadXFile(nullptr, "fuzz.x");
  int meshes = 0;
  root.ForEachMesh(CountMesh, &meshes);
  root.FindMesh("quad");
  root.FindNode("frame");
  root.DestroyTree();
  return 0;
}
