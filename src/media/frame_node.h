// The .x frame tree: frames of a .x file as nodes with a name, a transform relative to the
// parent and at most one mesh, drawn with the transforms stacked onto the world matrix.
// Its meshes are MeshObjects of their own, outside the media pool.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

class MeshObject;
namespace gfxx {
struct XDataObject;
}

constexpr int FrameNameSize = 512;

class FrameNode {
 public:
  explicit FrameNode(const char* initialName);
  virtual ~FrameNode();  // deletes the child, then the next sibling; not the mesh

  FrameNode(const FrameNode&) = delete;
  FrameNode& operator=(const FrameNode&) = delete;

  os::Result LoadXFile(gfx::Device* device, const char* file);
  os::Result LoadDataObject(gfx::Device* device, const gfxx::XDataObject* object,
                            FrameNode* parent);
  os::Result LoadMesh(gfx::Device* device, const gfxx::XDataObject* object, FrameNode* parent);
  void SetMatrix(const float values[16]);

  using MeshCallback = void (*)(MeshObject* mesh, void* argument);
  // These walk the node, its whole subtree, then its later siblings with theirs.
  std::int32_t ForEachMesh(MeshCallback callback, void* argument);
  MeshObject* FindMesh(const char* meshName);  // letter case ignored
  FrameNode* FindNode(const char* nodeName);   // letter case ignored
  os::Result CreateDeviceCopies(gfx::Device* device);
  os::Result ReleaseDeviceCopies();
  os::Result DestroyTree();

  os::Result DrawTree(gfx::Device* device, std::int32_t opaquePass, std::int32_t alphaPass);
  os::Result DrawRoot(gfx::Device* device);

  char name[FrameNameSize];
  gfx::Matrix matrix;
  MeshObject* mesh;
  FrameNode* next;
  FrameNode* child;
};
