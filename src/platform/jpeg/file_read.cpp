/*
 * Sizes an open file and reads it in one call; once it has opened, out ends up holding either
 * every byte or nothing.
 */
#include "platform/jpeg/file_read.h"

#include "platform/os/os.h"

namespace jpeg {

bool ReadWholeFile(const char* file, std::vector<std::uint8_t>* out, bool* opened) {
  if (opened != nullptr) *opened = false;
  if (file == nullptr || out == nullptr) return false;
  os::File* f = os::OpenForRead(file);
  if (f == nullptr) return false;
  if (opened != nullptr) *opened = true;
  const std::int64_t size = os::FileSize(f);
  // The upper limit keeps the 32-bit byte count below from truncating.
  bool ok = size >= 0 && size <= 0x7FFFFFFF;
  if (ok) {
    out->assign(static_cast<std::size_t>(size), 0);
    ok = size == 0 || os::ReadBytes(f, out->data(), static_cast<std::uint32_t>(size)) ==
                          static_cast<std::uint32_t>(size);
  }
  os::Close(f);
  if (!ok) out->clear();
  return ok;
}

}  // namespace jpeg
