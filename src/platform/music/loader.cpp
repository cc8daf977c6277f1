#include <string>
#include <vector>

#include "platform/music/host.h"
#include "platform/music/performance.h"

namespace music {
namespace {

class LoaderImpl final : public RefCounted<Loader> {
 public:
  Result SetSearchDirectory(const char* directory, bool) override {
    directory_ = directory && *directory ? directory : host::CurrentDirectory();
    return kOk;
  }

  Result LoadObjectFromFile(const char* name, Segment** out) override {
    if (!out) return kInvalidArg;
    *out = nullptr;
    if (!name || !*name) return kInvalidArg;
    const std::string path = host::ResolvePath(directory_, name);
    if (path.empty()) return kNotFound;  // the caller says which file is missing
    std::vector<unsigned char> bytes;
    std::string why;
    if (!host::ReadWholeFile(path, &bytes, &why)) {
      host::Debug("music: %s: %s", name, why.c_str());
      return kNotFound;
    }
    const Result r = Load(bytes.data(), bytes.size(), out, &why);
    if (!why.empty()) host::Debug("music: %s: %s", name, why.c_str());
    return r;
  }

  Result LoadObjectFromMemory(const void* data, std::size_t size, Segment** out) override {
    if (!out) return kInvalidArg;
    *out = nullptr;
    if (!data && size) return kInvalidArg;
    std::string why;
    const Result r = Load(static_cast<const std::uint8_t*>(data), size, out, &why);
    if (!why.empty()) host::Debug("music: file in memory: %s", why.c_str());
    return r;
  }

 private:
  static Result Load(const std::uint8_t* data, std::size_t size, Segment** out, std::string* why) {
    if (LooksLikeWav(data, size)) {
      PcmData pcm;
      if (!ReadWav(data, size, &pcm, why)) return kBadData;
      *out = new SegmentImpl(std::move(pcm));
      return kOk;
    }
    if (LooksLikeMidi(data, size)) {
      auto song = std::make_shared<MidiSong>();
      if (!ReadMidi(data, size, song.get(), why)) return kBadData;
      *out = new SegmentImpl(std::shared_ptr<const MidiSong>(std::move(song)));
      return kOk;
    }
    *why = "neither a WAV nor a MIDI file";
    return kBadData;
  }

  std::string directory_ = host::CurrentDirectory();
};

}  // namespace

Result CreateLoader(Loader** out) {
  if (!out) return kInvalidArg;
  *out = new LoaderImpl;
  return kOk;
}

}  // namespace music
