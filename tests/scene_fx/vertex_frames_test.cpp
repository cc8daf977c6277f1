// The vertex-frame loader on good and broken files.
#include <cstring>
#include <string>
#include <vector>

#include "fx_support.h"
#include "scene/vertex_frames.h"

namespace {

using fxtest::DeviceTest;

// A version-7 file: header, durations, spare, then the frames' positions.
std::string FrameFile(std::uint32_t version, std::uint32_t vertices, std::uint32_t frames,
                      const std::vector<std::int32_t>& durations,
                      const std::vector<float>& positions) {
  // Shifting takes the low byte first, so the file is little-endian whatever the host's byte
  // order. Version 7 comes out as 07 00 00 00.
  std::string out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  u32(version);
  u32(vertices);
  // The third header word. A good load keeps it in VertexFrameSpare[slot][0], and the word after
  // the durations in [slot][1].
  u32(0xAAAA5555u);
  u32(frames);
  for (std::int32_t d : durations) u32(static_cast<std::uint32_t>(d));
  u32(0x12345678u);
  for (float f : positions) {
    // The float's bits are copied unchanged through memcpy. A cast to uint32_t would store the
    // rounded number instead.
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    u32(bits);
  }
  return out;
}

// Two frames over a four-vertex base: frame f moves vertex v to (f, v, 10f + v).
std::string TwoFrameFile(std::uint32_t version = 7) {
  std::vector<float> positions;
  for (int f = 0; f < 2; ++f) {
    for (int v = 0; v < 4; ++v) {
      // Frame 1, vertex 2 becomes (1, 2, 12), so a swapped frame, vertex or axis shows up as a
      // wrong number.
      positions.insert(positions.end(), {float(f), float(v), float(10 * f + v)});
    }
  }
  // The whole file is 124 bytes: 16 of header, 8 of durations, 4 spare and 24 floats of positions.
  return FrameFile(version, 4, 2, {40, 60}, positions);
}

// The frame tables are globals, so each test starts with a square in pool entry 3 as the base mesh
// and ends by freeing whatever was loaded over it.
class VertexFrameTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    std::vector<MeshVertex> v;
    std::vector<std::uint16_t> i;
    fxtest::MakeSquare(1.0f, 0.0f, &v, &i);
    PutMesh(3, 0, v, i);
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the frames go first, while the base fixture
    // still stands.
    FreeAllVertexFrames();
    DeviceTest::TearDown();
  }
  // The tables are indexed by frame first and slot second. One leftover memory copy or buffer in
  // any frame makes the slot count as used; the frame count is not looked at.
  static bool SlotEmpty(int slot) {
    for (int f = 0; f < VertexFrameMax; ++f) {
      if (VertexFrameMemory[f][slot] != nullptr || VertexFrameBuffers[f][slot] != nullptr) {
        return false;
      }
    }
    return true;
  }
};

TEST_F(VertexFrameTest, LoadsEveryFrameWithTheBaseMeshNormalsAndTextureCoordinates) {
  fxtest::WriteFile("frames.vfr", TwoFrameFile());
  // The arguments are the file, the pool entry of the base mesh and the slot to fill; 1 means
  // loaded, 0 refused.
  ASSERT_EQ(LoadVertexFrames("frames.vfr", 3, 0), 1);
  EXPECT_EQ(VertexFrameCount[0], 2);
  EXPECT_EQ(VertexFrameVertexCount[0], 4);
  EXPECT_EQ(VertexFrameDurations[0][0], 40);
  EXPECT_EQ(VertexFrameDurations[1][0], 60);
  EXPECT_EQ(VertexFrameSpare[0][0], 0xAAAA5555u);
  EXPECT_EQ(VertexFrameSpare[0][1], 0x12345678u);
  const MeshVertex* base = Application.meshPool[3]->vertices[0];
  for (int f = 0; f < 2; ++f) {
    ASSERT_NE(VertexFrameMemory[f][0], nullptr);
    ASSERT_NE(VertexFrameBuffers[f][0], nullptr);
    for (int v = 0; v < 4; ++v) {
      const MeshVertex& got = VertexFrameMemory[f][0][v];
      EXPECT_EQ(got.x, float(f));
      EXPECT_EQ(got.y, float(v));
      EXPECT_EQ(got.z, float(10 * f + v));
      // The file holds positions only, so normals and texture coordinates have to come from the
      // base vertex with the same index.
      EXPECT_EQ(got.ny, base[v].ny);
      EXPECT_EQ(got.tu, base[v].tu);
      EXPECT_EQ(got.tv, base[v].tv);
    }
  }
  // The entry just past the last frame and the neighbouring slot must stay untouched.
  EXPECT_EQ(VertexFrameMemory[2][0], nullptr);
  EXPECT_TRUE(SlotEmpty(1));
}

TEST_F(VertexFrameTest, NoFrameCountGivesOneStaticFrame) {
  // The header says 0 frames and there are no durations, yet positions for one frame of two
  // vertices follow. The count stays 0 while frame 0 is filled, so a count of 0 does not mean an
  // empty slot.
  fxtest::WriteFile("static.vfr", FrameFile(7, 2, 0, {}, {1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(LoadVertexFrames("static.vfr", 3, 1), 1);
  EXPECT_EQ(VertexFrameCount[1], 0);
  ASSERT_NE(VertexFrameMemory[0][1], nullptr);
  EXPECT_EQ(VertexFrameMemory[1][1], nullptr);
  // Vertex 1 takes the second triple (4, 5, 6), so its z is 6.
  EXPECT_EQ(VertexFrameMemory[0][1][1].z, 6.0f);
  // The capacity follows the base mesh's four vertices, not the two named in the file.
  EXPECT_EQ(VertexFrameCapacity[1], 4);
  // Vertices the file does not name keep the base positions.
  EXPECT_EQ(VertexFrameMemory[0][1][3].x, Application.meshPool[3]->vertices[0][3].x);
}

TEST_F(VertexFrameTest, MissingFileAndWrongVersionLeaveTheSlotAsItWas) {
  fxtest::WriteFile("frames.vfr", TwoFrameFile());
  ASSERT_EQ(LoadVertexFrames("frames.vfr", 3, 0), 1);
  MeshVertex* kept = VertexFrameMemory[0][0];
  // The versions on both sides of 7, and zero. Apart from the version word the files are good, so
  // only that word can cause the refusal.
  for (std::uint32_t version : {6u, 8u, 0u}) {
    fxtest::WriteFile("other.vfr", TwoFrameFile(version));
    EXPECT_EQ(LoadVertexFrames("other.vfr", 3, 0), 0) << version;
  }
  EXPECT_EQ(LoadVertexFrames("nowhere.vfr", 3, 0), 0);
  // The same pointer and count show that the version is checked before the old frames are
  // released.
  EXPECT_EQ(VertexFrameMemory[0][0], kept);
  EXPECT_EQ(VertexFrameCount[0], 2);
}

TEST_F(VertexFrameTest, SlotsAreIndependentAndReloadingFreesTheOldFrames) {
  fxtest::WriteFile("frames.vfr", TwoFrameFile());
  ASSERT_EQ(LoadVertexFrames("frames.vfr", 3, 0), 1);
  MeshVertex* slot0 = VertexFrameMemory[0][0];
  // Twelve floats make one frame of four vertices, with every coordinate 9.
  fxtest::WriteFile("static.vfr", FrameFile(7, 4, 0, {}, std::vector<float>(12, 9.0f)));
  ASSERT_EQ(LoadVertexFrames("static.vfr", 3, 1), 1);
  EXPECT_EQ(VertexFrameMemory[0][0], slot0);
  EXPECT_EQ(VertexFrameCount[0], 2);
  // Slot 0 goes from two frames to one. Frame 1 must be cleared as well, or the old second frame
  // would stay behind the new first one.
  ASSERT_EQ(LoadVertexFrames("static.vfr", 3, 0), 1);
  EXPECT_EQ(VertexFrameMemory[1][0], nullptr);
  EXPECT_EQ(VertexFrameBuffers[1][0], nullptr);
  EXPECT_EQ(VertexFrameMemory[0][0][2].y, 9.0f);
  FreeAllVertexFrames();
  EXPECT_EQ(VertexFrameCapacity[0], 0);
  EXPECT_TRUE(SlotEmpty(0));
  EXPECT_TRUE(SlotEmpty(1));
}

TEST_F(VertexFrameTest, EveryTruncationIsRefusedWithTheSlotEmpty) {
  const std::string good = TwoFrameFile();
  // Cut inside the header, the durations, the spare value and the positions.
  for (std::size_t length = 0; length < good.size(); ++length) {
    // The slot is filled again on every round. Without this it would already be empty after an
    // earlier refusal, and the check below would prove nothing.
    fxtest::WriteFile("frames.vfr", TwoFrameFile());
    ASSERT_EQ(LoadVertexFrames("frames.vfr", 3, 0), 1);
    fxtest::WriteFile("cut.vfr", good.substr(0, length));
    EXPECT_EQ(LoadVertexFrames("cut.vfr", 3, 0), 0) << length;
    // Below 16 bytes the header is incomplete and the slot's state is left open here. From 16 on,
    // the old frames must be gone and no partly read ones left.
    if (length >= 16) {
      EXPECT_TRUE(SlotEmpty(0)) << length;
    }
    // Even after a refusal the count must stay within the table, since it bounds loops over the
    // frames.
    EXPECT_LE(VertexFrameCount[0], VertexFrameMax);
  }
}

TEST_F(VertexFrameTest, CountsBeyondTheTablesTheMeshOrTheFileAreRefused) {
  struct Case {
    const char* what;
    std::uint32_t vertices;
    std::uint32_t frames;
    std::int32_t pool;
  };
  // The wrapping counts look small in 32 bits: 0x40000001 durations of 4 bytes come to 4, and
  // 0x15555556 vertices of 12 bytes come to 8. The five-vertex case needs 15 floats and the file
  // has 24, so the mesh is the limit that refuses it, not the file's length.
  const Case cases[] = {
      {"more than 100 frames", 4, 101, 3},
      {"a frame count that wraps a 32-bit size", 4, 0x40000001u, 3},
      {"more vertices than the base mesh", 5, 1, 3},
      {"a vertex count whose bytes wrap", 0x15555556u, 1, 3},
      {"no vertices", 0, 1, 3},
      {"a base entry without vertices", 4, 1, 7},
      {"a pool index outside the pool", 4, 1, 1000},
  };
  for (const Case& c : cases) {
    // A huge count stays in the header only; writing that many durations would take over 4 GB, so
    // four stand in the file.
    const std::uint32_t durations = c.frames <= 200 ? c.frames : 4;
    fxtest::WriteFile("big.vfr", FrameFile(7, c.vertices, c.frames,
                                           std::vector<std::int32_t>(durations, 1),
                                           std::vector<float>(4 * 3 * 2, 1.0f)));
    EXPECT_EQ(LoadVertexFrames("big.vfr", c.pool, 0), 0) << c.what;
    EXPECT_TRUE(SlotEmpty(0)) << c.what;
    EXPECT_LE(VertexFrameCount[0], VertexFrameMax) << c.what;
  }
  // The file left by the last case has counts that fit entry 3, so here the slot number is what
  // gets refused.
  EXPECT_EQ(LoadVertexFrames("big.vfr", 3, 2), 0);
  EXPECT_EQ(LoadVertexFrames("big.vfr", 3, -1), 0);
}

}  // namespace
