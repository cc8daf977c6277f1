/*
 * Writes short text .x files, loads them below a root FrameNode and checks the resulting tree, its
 * lookups, its drawing and its load errors. The tests reach the nodes through child and next, as
 * siblings form a linked list. Drawing needs device copies made first; DrawRoot then combines the
 * frame matrices with the device's world matrix, and the in-memory device records each draw for
 * the checks. The tree has to be destroyed before the base fixture counts the live objects.
 */
#include <gtest/gtest.h>

#include "media/frame_node.h"
#include "media_fixtures.h"

namespace {

using media_fixtures::PoolTest;
using media_fixtures::WriteText;

// One triangle with one material of alpha 1. It starts at the opening brace so that Mesh() can put
// a name in front, and its last brace closes the mesh.
const char kTriangle[] = "{ 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;;\n"
                         " MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; } } }\n";

std::string Mesh(const char* name) { return std::string("Mesh ") + name + " " + kTriangle; }

class FrameTree : public PoolTest {
 protected:
  // Adds the text header and loads into the shared root. It does not clear the root first, so a
  // second load in one test meets whatever the first one left.
  os::Result Load(const std::string& body) {
    WriteText("xdata/tree.x", "xof 0302txt 0032\n" + body);
    return root.LoadXFile(device, "xdata\\tree.x");
  }
  // The tree goes first, because PoolTest::TearDown compares the live object count with the one at
  // the start and then releases the device.
  void TearDown() override {
    root.DestroyTree();
    PoolTest::TearDown();
  }
  FrameNode root{""};
};

TEST_F(FrameTree, TopLevelFramesHangBelowTheRootInReverseOrder) {
  ASSERT_EQ(Load("Frame A { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 4,5,6,1;; }\n"
                 "  Frame A1 { " + Mesh("MeshA1") + " } }\n"
                 "Frame B { " + Mesh("MeshB") + " }\n"),
            0);
  ASSERT_NE(root.child, nullptr);
  // The file lists A and then B, but the later frame comes first in the sibling list: child is B
  // and its next is A.
  EXPECT_STREQ(root.child->name, "B");
  ASSERT_NE(root.child->next, nullptr);
  FrameNode* a = root.child->next;
  EXPECT_STREQ(a->name, "A");
  // The translation is the fourth row of the matrix, here 4, 5, 6.
  EXPECT_FLOAT_EQ(a->matrix._41, 4.0f);
  EXPECT_FLOAT_EQ(a->matrix._43, 6.0f);
  // B has no transform: the identity.
  EXPECT_FLOAT_EQ(root.child->matrix._11, 1.0f);
  EXPECT_FLOAT_EQ(root.child->matrix._41, 0.0f);
  ASSERT_NE(root.child->mesh, nullptr);
  EXPECT_STREQ(root.child->mesh->name, "MeshB");
  EXPECT_EQ(root.child->mesh->kind, MeshKindD3DX);
  EXPECT_EQ(root.child->mesh->materialCount, 1u);

  // The lookups ignore case: "a1" finds frame A1 and "MESHA1" finds MeshA1. They also reach below
  // the first level.
  EXPECT_EQ(root.FindNode("a1"), a->child);
  EXPECT_EQ(root.FindNode("nothing"), nullptr);
  EXPECT_EQ(root.FindMesh("MESHA1"), a->child->mesh);
  int meshes = 0;
  // The return value is not the number of meshes: it is 1, while the callback counts 2 through the
  // pointer handed on to it.
  EXPECT_EQ(root.ForEachMesh([](MeshObject*, void* n) { ++*static_cast<int*>(n); }, &meshes), 1);
  EXPECT_EQ(meshes, 2);
}

TEST_F(FrameTree, DrawingStacksTheTransformsAndSortsThePasses) {
  ASSERT_EQ(Load("Frame A { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; }\n"
                 "  Frame A1 { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,20,0,1;; }\n"
                 "    Mesh { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;;\n"
                 "      MeshMaterialList { 1; 1; 0;; Material { 1;1;1;0.5;; 1; 0;0;0;; 0;0;0;; } } } } }\n"),
            0);
  EXPECT_EQ(root.CreateDeviceCopies(device), 0);
  gfx::Matrix world{};
  for (int i = 0; i < 4; ++i) world.m[i][i] = 1;
  // Starts from a world matrix that is not the identity, to show that DrawRoot builds on it. The
  // mesh ends at x = 10 from A and y = 20 + 100 = 120 from A1 and the world.
  world._42 = 100;
  device->world = world;
  EXPECT_EQ(root.DrawRoot(device), 0);
  // The half-transparent mesh draws once, in the blended pass, moved by both frames.
  ASSERT_EQ(device->draws.size(), 1u);
  EXPECT_TRUE(device->draws[0].blending);
  EXPECT_FLOAT_EQ(device->draws[0].world._41, 10.0f);
  EXPECT_FLOAT_EQ(device->draws[0].world._42, 120.0f);
  // The blended pass must switch blending off again, or later draws would inherit it.
  EXPECT_EQ(device->renderStates[static_cast<std::uint32_t>(gfx::RenderState::AlphaBlendEnable)], 0u);
  EXPECT_FLOAT_EQ(device->world._42, 100.0f);  // restored
  EXPECT_EQ(root.ReleaseDeviceCopies(), 0);
  device->draws.clear();
  // Without device copies the same tree records no draw.
  root.DrawRoot(device);
  EXPECT_TRUE(device->draws.empty());
}

// A frame holds one mesh. The second one fails the load, but what was built before it stays in the
// tree, so the caller still has to destroy it.
TEST_F(FrameTree, SecondMeshOfAFrameEndsTheLoad) {
  EXPECT_EQ(Load("Frame A { " + Mesh("One") + Mesh("Two") + " }\n"), os::kFail);
  ASSERT_NE(root.child, nullptr);
  EXPECT_STREQ(root.child->mesh->name, "One");
}

TEST_F(FrameTree, TopLevelMeshBelongsToTheRootAndIsNotDrawn) {
  ASSERT_EQ(Load(Mesh("Loose") + "Frame F { }\n"), 0);
  ASSERT_NE(root.mesh, nullptr);
  EXPECT_STREQ(root.mesh->name, "Loose");
  root.CreateDeviceCopies(device);
  root.DrawRoot(device);
  EXPECT_TRUE(device->draws.empty());
  // Frees the root's mesh, so that the failure below comes from the second mesh in the new file
  // and not from the one already loaded.
  root.DestroyTree();
  EXPECT_EQ(Load(Mesh("Loose") + Mesh("Again")), os::kFail);
}

TEST_F(FrameTree, FileErrorsAreReturned) {
  EXPECT_LT(root.LoadXFile(device, "xdata\\absent.x"), 0);
  WriteText("xdata/bin.x", "xof 0302bin 0032\x01\x02\x03\x04");
  EXPECT_LT(root.LoadXFile(device, "xdata\\bin.x"), 0);
  EXPECT_EQ(root.child, nullptr);
  // A mesh the loader cannot read gives a mesh object with nothing to draw.
  ASSERT_EQ(Load("Frame A { Mesh Broken { 3; 0;0;0;; 1; 3;0,1,9;; } }\n"), 0);
  ASSERT_NE(root.child->mesh, nullptr);
  EXPECT_EQ(root.child->mesh->systemMesh, nullptr);
  EXPECT_EQ(root.child->mesh->Draw(device, 1, 1), os::kFail);
}

}  // namespace
