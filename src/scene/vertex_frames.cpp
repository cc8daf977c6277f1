// Vertex-frame sets: loading the poses of a slot from a version-7 file and freeing them.
#include "scene/vertex_frames.h"

#include <cstring>

#include "app/game_app.h"
#include "app/util.h"
#include "media/mesh_object.h"
#include "platform/os/os.h"

// Reads a file of vertex positions into one of two slots, lays each pose over a copy of the base
// mesh, and then copies the finished poses into vertex buffers. The global tables are indexed by
// frame first and slot second, and FrameBlocks owns the memory that VertexFrameMemory points into.
// A load replaces the slot's old set once the file header is accepted, and a later failure leaves
// the slot empty. The capacity is written last, so a non-zero value marks a filled slot.
MeshVertex* VertexFrameMemory[VertexFrameMax][VertexFrameSlots];
gfx::VertexBuffer* VertexFrameBuffers[VertexFrameMax][VertexFrameSlots];
std::int32_t VertexFrameDurations[VertexFrameMax][VertexFrameSlots];
std::int32_t VertexFrameCount[VertexFrameSlots];
std::int32_t VertexFrameVertexCount[VertexFrameSlots];
std::uint32_t VertexFrameSpare[VertexFrameSlots][2];
std::int32_t VertexFrameCapacity[VertexFrameSlots];

namespace {

// The memory block behind each VertexFrameMemory cell.
os::MemBlock* FrameBlocks[VertexFrameMax][VertexFrameSlots];

// Little-endian reads that never pass the end of the file.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::uint32_t size) : data_(data), size_(size) {}
  bool U32(std::uint32_t* out) {
    // pos_ never passes size_, so the unsigned subtraction cannot wrap. A failed read leaves both
    // the position and *out unchanged.
    if (size_ - pos_ < 4) return false;
    const std::uint8_t* p = data_ + pos_;
    *out = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    pos_ += 4;
    return true;
  }
  bool F32(float* out) {
    std::uint32_t bits;
    if (!U32(&bits)) return false;
    std::memcpy(out, &bits, sizeof *out);
    return true;
  }
  std::uint32_t Remaining() const { return size_ - pos_; }

 private:
  const std::uint8_t* data_;
  std::uint32_t size_;
  std::uint32_t pos_ = 0;
};

bool ValidSlot(std::int32_t slot) { return slot >= 0 && slot < VertexFrameSlots; }

// Frees whatever part of the set was already stored. The slot must have passed ValidSlot, as the
// counts are indexed here without a check.
std::int32_t Refuse(std::int32_t slot) {
  FreeVertexFrames(slot);
  VertexFrameCount[slot] = 0;
  VertexFrameVertexCount[slot] = 0;
  return 0;
}

}  // namespace

std::int32_t LoadVertexFrames(const char* file, std::int32_t poolIndex, std::int32_t slot) {
  if (file == nullptr || !ValidSlot(slot)) return 0;
  MeshObject* base = GetPoolEntry(poolIndex);
  std::uint32_t size = 0;
  os::MemBlock* block = ReadFileToMemory(file, &size);
  if (block == nullptr) return 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(os::Lock(block));
  Reader in(bytes, size);

  std::uint32_t version = 0;
  std::uint32_t vertexCount = 0, spare1 = 0, frameCount = 0, spare2 = 0;
  std::int32_t durations[VertexFrameMax] = {};
  bool headerRead = in.U32(&version) && version == VertexFrameVersion &&
                    in.U32(&vertexCount) && in.U32(&spare1) && in.U32(&frameCount);
  if (!headerRead) {
    // Missing or foreign files leave the slot as it was.
    os::Unlock(block);
    os::Free(block);
    return 0;
  }
  bool good = frameCount <= VertexFrameMax;
  for (std::uint32_t f = 0; good && f < frameCount; ++f) {
    std::uint32_t d = 0;
    good = in.U32(&d);
    durations[f] = static_cast<std::int32_t>(d);
  }
  good = good && in.U32(&spare2);

  VertexFrameVertexCount[slot] = static_cast<std::int32_t>(vertexCount);
  VertexFrameCount[slot] = static_cast<std::int32_t>(frameCount);
  VertexFrameSpare[slot][0] = spare1;
  VertexFrameSpare[slot][1] = spare2;
  for (std::uint32_t f = 0; f < frameCount && f < VertexFrameMax; ++f) {
    VertexFrameDurations[f][slot] = durations[f];
  }
  // The counts stored above survive this call, because FreeVertexFrames resets only the pointers
  // and the capacity.
  FreeVertexFrames(slot);

  // Each frame spans the whole base mesh, so that draws and shadows over its level 0 stay
  // inside the frame; vertices the file does not move keep the base positions.
  const std::uint32_t frames = frameCount == 0 ? 1 : frameCount;
  const std::uint32_t baseCount =
      base != nullptr && base->vertices[0] != nullptr && base->vertexCount[0] > 0
          ? static_cast<std::uint32_t>(base->vertexCount[0])
          : 0;
  // Dividing avoids the overflow that multiplying counts from the file could cause, and
  // vertexCount > 0 is tested first to protect the division. For 100 vertices and 3 frames, 3600
  // bytes give 3600 / 12 / 100 = 3 and pass; 3599 give 2 and are refused.
  good = good && baseCount > 0 && vertexCount > 0 && vertexCount <= baseCount &&
         in.Remaining() / 12 / vertexCount >= frames;
  if (!good) {
    // Refused: the slot stays empty and counts no frame.
    VertexFrameCount[slot] = 0;
    VertexFrameVertexCount[slot] = 0;
    os::Unlock(block);
    os::Free(block);
    return 0;
  }

  const std::uint32_t frameBytes = baseCount * sizeof(MeshVertex);
  for (std::uint32_t f = 0; f < frames; ++f) {
    os::MemBlock* frameBlock = os::AllocZeroed(frameBytes);
    if (frameBlock == nullptr) {
      os::Unlock(block);
      os::Free(block);
      return Refuse(slot);
    }
    // Stored before the next allocation, so that Refuse can find and free it.
    FrameBlocks[f][slot] = frameBlock;
    auto* vertices = reinterpret_cast<MeshVertex*>(os::Lock(frameBlock));
    VertexFrameMemory[f][slot] = vertices;
    // Whole vertices are copied first, so all members but x, y and z keep the base mesh's values
    // in each pose.
    std::memcpy(vertices, base->vertices[0], frameBytes);
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
      // The results can be ignored: the size test above made sure that the file holds all these
      // floats.
      in.F32(&vertices[v].x);
      in.F32(&vertices[v].y);
      in.F32(&vertices[v].z);
    }
  }
  os::Unlock(block);
  os::Free(block);

  gfx::Device* device = Application.device;
  for (std::uint32_t f = 0; f < frames; ++f) {
    gfx::VertexBuffer* buffer = nullptr;
    if (device == nullptr ||
        os::Failed(device->CreateVertexBuffer(frameBytes, gfx::UsageWriteOnly, MeshVertexFvf,
                                              gfx::Pool::Managed, &buffer)) ||
        buffer == nullptr) {
      return Refuse(slot);
    }
    VertexFrameBuffers[f][slot] = buffer;
    void* data = nullptr;
    if (os::Succeeded(buffer->Lock(0, 0, &data, 0)) && data != nullptr) {
      std::memcpy(data, VertexFrameMemory[f][slot], frameBytes);
      buffer->Unlock();
    }
  }
  VertexFrameCapacity[slot] = static_cast<std::int32_t>(baseCount);
  return 1;
}

void FreeVertexFrames(std::int32_t slot) {
  if (!ValidSlot(slot)) return;
  for (int f = 0; f < VertexFrameMax; ++f) {
    if (FrameBlocks[f][slot] != nullptr) {
      // The block stays locked as long as the frame lives, which keeps the pointer in
      // VertexFrameMemory usable; the unlock belongs here.
      os::Unlock(FrameBlocks[f][slot]);
      os::Free(FrameBlocks[f][slot]);
      FrameBlocks[f][slot] = nullptr;
    }
    VertexFrameMemory[f][slot] = nullptr;
    if (VertexFrameBuffers[f][slot] != nullptr) {
      VertexFrameBuffers[f][slot]->Release();
      VertexFrameBuffers[f][slot] = nullptr;
    }
  }
  VertexFrameCapacity[slot] = 0;
}

void FreeAllVertexFrames() {
  FreeVertexFrames(0);
  FreeVertexFrames(1);
}

// For tables that own nothing: on a filled slot this would drop the last pointers to its blocks
// and buffers. Counts and durations are not touched.
void ClearVertexFrameTables() {
  for (int f = 0; f < VertexFrameMax; ++f) {
    for (int s = 0; s < VertexFrameSlots; ++s) {
      VertexFrameMemory[f][s] = nullptr;
      FrameBlocks[f][s] = nullptr;
      VertexFrameBuffers[f][s] = nullptr;
    }
  }
  for (std::int32_t& capacity : VertexFrameCapacity) capacity = 0;
}
