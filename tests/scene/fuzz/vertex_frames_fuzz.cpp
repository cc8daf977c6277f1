// Any bytes as a vertex-frame file over a four-vertex base mesh, into a slot that already
// holds frames, then freed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/game_app.h"
#include "common/fuzz_input.h"
#include "common/null_device.h"
#include "media/mesh_object.h"
#include "media/text_mesh_reader.h"
#include "scene/vertex_frames.h"

namespace {

// Loads arbitrary bytes as a vertex-frame file and traps if an accepted file leaves the slot
// inconsistent. Buffer and BufferDevice back vertex buffers with plain heap memory, so the loader
// runs without a graphics card. SetUpOnce must come first, since it installs that device and the
// base mesh the frames refer to. Each run loads a good file, then the fuzz input into the same
// slot, and frees everything so that runs stay independent.
class Buffer final : public gfx::VertexBuffer {
 public:
  explicit Buffer(std::uint32_t bytes) : data_(bytes) {}
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override {
    // The count is kept in a local because refs_ no longer exists after the delete. It starts at
    // 1, the reference held by whoever created the buffer.
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // Ignores the offset and size and hands out the start of the storage, which is never resized, so
  // the pointer holds until the last Release.
  os::Result Lock(std::uint32_t, std::uint32_t, void** out, std::uint32_t) override {
    *out = data_.data();
    return gfx::kOk;
  }
  os::Result Unlock() override { return gfx::kOk; }
  os::Result GetDesc(gfx::VertexBufferDesc* desc) override {
    desc->size = static_cast<std::uint32_t>(data_.size());
    return gfx::kOk;
  }

 private:
  std::vector<std::uint8_t> data_;
  std::uint32_t refs_ = 1;
};

class BufferDevice final : public fake::NullDevice {
 public:
  os::Result CreateVertexBuffer(std::uint32_t length, std::uint32_t, std::uint32_t, gfx::Pool,
                                gfx::VertexBuffer** out) override {
    *out = new Buffer(length);
    return gfx::kOk;
  }
};

constexpr char BaseMesh[] =
    "xof 0302txt 0032\n"
    "Mesh quad {\n 4;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 1.0;1.0;0.0;,\n 0.0;1.0;0.0;;\n"
    " 2;\n 3;0,1,2;,\n 3;0,2,3;;\n"
    " MeshNormals {\n  1;\n  0.0;0.0;-1.0;;\n  2;\n  3;0,0,0;,\n  3;0,0,0;;\n }\n"
    " MeshTextureCoords {\n  4;\n  0.0;0.0;,\n  1.0;0.0;,\n  1.0;1.0;,\n  0.0;1.0;;\n }\n}\n";

// A good file of two frames over the first two vertices.
std::vector<std::uint8_t> GoodFile() {
  std::vector<std::uint32_t> words = {VertexFrameVersion, 2, 0, 2, 1, 1, 0};
  // Two frames of two vertices with three floats each make 12 values, all 1.0. With the seven
  // header words the file is 19 * 4 = 76 bytes.
  for (int i = 0; i < 12; ++i) words.push_back(0x3f800000u);
  std::vector<std::uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

void SetUpOnce() {
  // The static initialiser runs once per process. The device is static too, because Application
  // keeps a pointer to it.
  static const bool ready = [] {
    static BufferDevice device;
    Application.device = &device;
    MeshObject* base = Application.meshPool[0];
    // The checks on each input count on four base vertices, so a mesh that parses differently
    // stops the run at once. The - 1 drops the string's terminating null.
    if (ParseTextMeshText(base, BaseMesh, sizeof BaseMesh - 1, "quad.x") != 1 ||
        base->vertexCount[0] != 4)
      __builtin_trap();
    Application.meshPoolCount = 1;
    return true;
  }();
  (void)ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SetUpOnce();
  const std::vector<std::uint8_t> good = GoodFile();
  fuzz::WriteInput("good.vfr", good.data(), good.size());
  // Must succeed, or the fuzz input would not be replacing existing frames.
  if (LoadVertexFrames("good.vfr", 0, 0) != 1) __builtin_trap();
  fuzz::WriteInput("fuzz.vfr", data, size);
  // Refusing the input is a valid outcome; only an accepted file has its results checked.
  if (LoadVertexFrames("fuzz.vfr", 0, 0) == 1) {
    if (VertexFrameCapacity[0] != 4 || VertexFrameVertexCount[0] > 4) __builtin_trap();
    // A count of 0 still needs memory and a buffer for frame 0, so at least one frame is checked.
    const std::int32_t frames = VertexFrameCount[0] == 0 ? 1 : VertexFrameCount[0];
    for (std::int32_t f = 0; f < frames; ++f)
      if (VertexFrameMemory[f][0] == nullptr || VertexFrameBuffers[f][0] == nullptr) __builtin_trap();
  }
  FreeAllVertexFrames();
  return 0;
}
