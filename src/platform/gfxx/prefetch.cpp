// Pictures decoded ahead of their first use, on a worker beside the caller.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfxx/texture.h"
#include "platform/os/prefetch.h"

namespace gfxx {
namespace {

struct Decoded {
  os::Result result = os::kFail;
  Image image;
};

os::FilePrefetch& Instance() {
  // Built on the first call, whichever function makes it. The worker runs DecodeImageFileNow
  // because DecodeImageFile would look in this same prefetch for the picture it is meant to
  // produce.
  static os::FilePrefetch prefetch([](const std::string& path) -> std::shared_ptr<void> {
    auto decoded = std::make_shared<Decoded>();
    decoded->result = DecodeImageFileNow(path.c_str(), &decoded->image);
    return decoded;
  });
  return prefetch;
}

}  // namespace

void PrefetchImageFiles(const std::vector<std::string>& files) { Instance().Start(files); }

void DropPrefetchedImages() { Instance().Drop(); }

bool TakePrefetchedImage(const char* file, Image* out, os::Result* result) {
  const std::shared_ptr<void> value = Instance().Take(file);
  if (!value) return false;
  // The loader above stores nothing but a Decoded, which makes the cast valid; the pixels are
  // moved out rather than copied.
  auto& decoded = *static_cast<Decoded*>(value.get());
  *out = std::move(decoded.image);
  *result = decoded.result;
  return true;
}

}  // namespace gfxx
