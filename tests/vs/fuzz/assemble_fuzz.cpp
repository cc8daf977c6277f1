// Any bytes: assembly either fails with an error text or yields tokens that
// the translator accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/vs_translate.h"
#include "platform/gfxx/gfxx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gfxx::Buffer* code = nullptr;
  gfxx::Buffer* errors = nullptr;
  const os::Result r = gfxx::AssembleVertexShader(reinterpret_cast<const char*>(data), size, 0, nullptr,
                                                  &code, &errors);
  if (r < 0) {
    if (errors == nullptr || code != nullptr) std::abort();
    errors->Release();
    return 0;
  }
  gfx::TranslatedShader out;
  std::string error;
  if (gfx::TranslateVertexShader(static_cast<const std::uint32_t*>(code->GetBufferPointer()),
                                 code->GetBufferSize() / 4, &out, &error) < 0)
    std::abort();
  code->Release();
  // The translator must also survive the raw bytes read as tokens.
  std::vector<std::uint32_t> words(size / 4);
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
  gfx::TranslateVertexShader(words.data(), words.size(), &out, &error);
  return 0;
}
