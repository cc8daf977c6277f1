// A reference-counted block of bytes handed out by gfxx calls (assembled shader
// tokens, error texts, material lists). Create gives a count of 1; Release frees
// the block when the count reaches 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace gfxx {

class Buffer {
 public:
  // A zeroed block of `size` bytes; null when memory runs out.
  static Buffer* Create(std::size_t size) {
    Buffer* b = new (std::nothrow) Buffer;
    if (b == nullptr) return nullptr;
    if (size > 0) {
      b->data_ = new (std::nothrow) unsigned char[size]();
      if (b->data_ == nullptr) {
        delete b;
        return nullptr;
      }
    }
    b->size_ = size;
    return b;
  }
  // A block holding a copy of `size` bytes from `data`.
  static Buffer* Copy(const void* data, std::size_t size) {
    Buffer* b = Create(size);
    if (b != nullptr && size > 0) std::memcpy(b->data_, data, size);
    return b;
  }

  void* GetBufferPointer() { return data_; }
  const void* GetBufferPointer() const { return data_; }
  std::size_t GetBufferSize() const { return size_; }

  std::uint32_t AddRef() { return ++refs_; }
  std::uint32_t Release() {
    std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

 private:
  Buffer() = default;
  ~Buffer() { delete[] data_; }

  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  std::uint32_t refs_ = 1;
};

}  // namespace gfxx
