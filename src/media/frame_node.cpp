// The .x frame tree: frames with their transforms and meshes, walked and drawn with the
// transforms stacked onto the world matrix.
#include "media/frame_node.h"

#include <strings.h>

#include <cstdio>
#include <memory>

#include "app/util.h"
#include "media/mesh_object.h"
#include "platform/gfxx/gfxx.h"

// A null name becomes an empty one, and a long name is cut to fit. The identity matrix lets a
// frame without a transform of its own draw in its parent's space.
FrameNode::FrameNode(const char* initialName) : mesh(nullptr), next(nullptr), child(nullptr) {
  std::snprintf(name, sizeof name, "%s", initialName != nullptr ? initialName : "");
  gfxx::MatrixIdentity(&matrix);
}

// Frees child and sibling nodes but not the mesh; DestroyTree must run first for that.
FrameNode::~FrameNode() {
  delete child;
  child = nullptr;
  // Siblings one after another, so a long list costs no stack.
  FrameNode* n = next;
  next = nullptr;
  while (n != nullptr) {
    FrameNode* after = n->next;
    // Without this the sibling's own destructor would free the rest of the list, and the loop
    // would then free it again.
    n->next = nullptr;
    delete n;
    n = after;
  }
}

void FrameNode::SetMatrix(const float values[16]) {
  // Fills row by row: value 5 goes to m[1][1] and value 12 to m[3][0].
  for (int i = 0; i < 16; ++i) matrix.m[i / 4][i % 4] = values[i];
}

// This node becomes the root to which top-level objects are attached. A failing object ends the
// load, but what was attached before it stays in the tree.
os::Result FrameNode::LoadXFile(gfx::Device* device, const char* file) {
  char copy[260];
  char path[260];
  std::snprintf(copy, sizeof copy, "%s", file != nullptr ? file : "");
  ResolveMediaPath(path, copy);
  std::unique_ptr<gfxx::XFileDocument> document;
  const os::Result r = gfxx::XFileDocument::Open(path, &document);
  if (r < 0) return r;
  for (const gfxx::XDataObject* object : document->TopLevel())
    if (LoadDataObject(device, object, this) < 0) return os::kFail;
  return 0;
}

os::Result FrameNode::LoadDataObject(gfx::Device* device, const gfxx::XDataObject* object,
                                     FrameNode* parent) {
  if (object == nullptr || parent == nullptr) return os::kInvalidArg;
  switch (object->type) {
    case gfxx::XTemplate::Mesh: {
      const os::Result r = LoadMesh(device, object, parent);
      if (r < 0) return r;
      break;
    }
    case gfxx::XTemplate::FrameTransformMatrix: {
      float values[16];
      // Without 16 values the frame keeps the matrix it had.
      if (object->GetFloats(values, 16)) parent->SetMatrix(values);
      break;
    }
    case gfxx::XTemplate::Frame: {
      FrameNode* node = new FrameNode(object->name.c_str());
      // New frames go to the front of the list, so siblings A and B in the file end up as B, A.
      // Linking before the children are loaded keeps the node owned by the tree if one of them
      // fails.
      node->next = parent->child;
      parent->child = node;
      for (const gfxx::XChild& c : object->children) {
        if (c.isReference || c.object == nullptr) continue;
        const os::Result r = LoadDataObject(device, c.object, node);
        if (r < 0) return r;
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

os::Result FrameNode::LoadMesh(gfx::Device* device, const gfxx::XDataObject* object,
                               FrameNode* parent) {
  // A frame holds one mesh; a second one in the same frame makes the whole load fail.
  if (parent == nullptr || parent->mesh != nullptr) return os::kFail;
  MeshObject* m = new MeshObject(object->name.c_str());
  parent->mesh = m;
  m->LoadFromFileData(device, object);
  return 0;
}

// Covers this node, its later siblings and everything below them, with a node's mesh before those
// of its children.
std::int32_t FrameNode::ForEachMesh(MeshCallback callback, void* argument) {
  for (FrameNode* n = this; n != nullptr; n = n->next) {
    if (n->mesh != nullptr && callback != nullptr) callback(n->mesh, argument);
    if (n->child != nullptr) n->child->ForEachMesh(callback, argument);
  }
  return 1;
}

// Ignores case and returns the first match, searching a node's children before its next sibling.
MeshObject* FrameNode::FindMesh(const char* meshName) {
  if (meshName == nullptr) return nullptr;
  for (FrameNode* n = this; n != nullptr; n = n->next) {
    if (n->mesh != nullptr && strcasecmp(n->mesh->name, meshName) == 0) return n->mesh;
    if (n->child != nullptr)
      if (MeshObject* found = n->child->FindMesh(meshName)) return found;
  }
  return nullptr;
}

FrameNode* FrameNode::FindNode(const char* nodeName) {
  if (nodeName == nullptr) return nullptr;
  for (FrameNode* n = this; n != nullptr; n = n->next) {
    if (strcasecmp(n->name, nodeName) == 0) return n;
    if (n->child != nullptr)
      if (FrameNode* found = n->child->FindNode(nodeName)) return found;
  }
  return nullptr;
}

os::Result FrameNode::CreateDeviceCopies(gfx::Device* device) {
  for (FrameNode* n = this; n != nullptr; n = n->next) {
    // Results are not collected, so one failed copy does not stop the others and the return value
    // is still 0.
    if (n->mesh != nullptr) n->mesh->CreateDeviceCopy(device);
    if (n->child != nullptr) n->child->CreateDeviceCopies(device);
  }
  return 0;
}

os::Result FrameNode::ReleaseDeviceCopies() {
  for (FrameNode* n = this; n != nullptr; n = n->next) {
    if (n->mesh != nullptr) n->mesh->ReleaseDeviceCopy();
    if (n->child != nullptr) n->child->ReleaseDeviceCopies();
  }
  return 0;
}

// Empties this node and deletes its later siblings, but not the node itself, which stays with the
// caller.
os::Result FrameNode::DestroyTree() {
  for (FrameNode* n = this; n != nullptr; n = n->next) {
    if (n->mesh != nullptr) {
      n->mesh->Destroy();
      delete n->mesh;
      n->mesh = nullptr;
    }
    if (n->child != nullptr) {
      n->child->DestroyTree();
      delete n->child;
      n->child = nullptr;
    }
  }
  // Deleted only after the loop has freed the siblings' meshes, because the destructor does not
  // free them.
  FrameNode* n = next;
  next = nullptr;
  delete n;
  return 0;
}

os::Result FrameNode::DrawTree(gfx::Device* device, std::int32_t opaquePass,
                               std::int32_t alphaPass) {
  if (device == nullptr) return os::kFail;
  for (FrameNode* n = this; n != nullptr; n = n->next) {
    gfx::Matrix saved, world;
    device->GetTransform(gfx::TransformType::World, &saved);
    // Puts the frame's matrix before the one inherited from its parent, so transforms add up on
    // the way down.
    gfxx::MatrixMultiply(&world, &n->matrix, &saved);
    device->SetTransform(gfx::TransformType::World, &world);
    if (n->mesh != nullptr) n->mesh->Draw(device, opaquePass, alphaPass);
    if (n->child != nullptr) n->child->DrawTree(device, opaquePass, alphaPass);
    // Restored before the next sibling, which must start from the parent's transform and not from
    // this frame's.
    device->SetTransform(gfx::TransformType::World, &saved);
  }
  return 0;
}

os::Result FrameNode::DrawRoot(gfx::Device* device) {
  if (device == nullptr) return os::kFail;
  gfx::Matrix saved, world;
  device->GetTransform(gfx::TransformType::World, &saved);
  // The operands stand the other way round from DrawTree; swapping them would change where the
  // model appears.
  gfxx::MatrixMultiply(&world, &saved, &matrix);
  device->SetTransform(gfx::TransformType::World, &world);
  // Opaque parts go first with alphaPass off, so the blended parts drawn in the second walk mix
  // with what is already behind them.
  if (child != nullptr) child->DrawTree(device, 1, 0);
  device->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
  device->SetRenderState(gfx::RenderState::SrcBlend, gfx::BlendSrcAlpha);
  device->SetRenderState(gfx::RenderState::DestBlend, gfx::BlendInvSrcAlpha);
  if (child != nullptr) child->DrawTree(device, 0, 1);
  device->SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
  device->SetTransform(gfx::TransformType::World, &saved);
  return 0;
}
