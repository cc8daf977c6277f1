#include "platform/jpeg/file_read.h"

#include <cstdio>
#include <string>

namespace jpeg {

bool ReadWholeFile(const char* file, std::vector<std::uint8_t>* out, bool* opened) {
  if (opened != nullptr) *opened = false;
  if (file == nullptr || out == nullptr) return false;
  std::string path(file);
  for (char& c : path) if (c == '\\') c = '/';
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  if (opened != nullptr) *opened = true;
  out->clear();
  std::uint8_t chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

}  // namespace jpeg
