/*
 * Turns a WAV or MIDI file, from disk or memory, into a new segment, choosing the format by
 * content and not by file name. Both entry points clear *out and then share Load, so a failed load
 * leaves it null. A WAV is only parsed for its layout here, while a MIDI file is read completely.
 * Text in why goes to the debug output, and even on success it can carry notes on leniently read
 * MIDI.
 */
#include <string>
#include <vector>

#include "platform/music/host.h"
#include "platform/music/performance.h"

namespace music {
namespace {

class LoaderImpl final : public RefCounted<Loader> {
 public:
  Result SetSearchDirectory(const char* directory, bool) override {
    // Null or empty picks the current folder as it is now; whether the directory exists is not
    // checked here.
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
    const Result r = Load(bytes.data(), bytes.size(), &bytes, out, &why);
    if (!why.empty()) host::Debug("music: %s: %s", name, why.c_str());
    return r;
  }

  Result LoadObjectFromMemory(const void* data, std::size_t size, Segment** out) override {
    if (!out) return kInvalidArg;
    *out = nullptr;
    if (!data && size) return kInvalidArg;
    std::string why;
    const Result r = Load(static_cast<const std::uint8_t*>(data), size, nullptr, out, &why);
    if (!why.empty()) host::Debug("music: file in memory: %s", why.c_str());
    return r;
  }

 private:
  // A WAV keeps its samples as they are in the file (file: the bytes read, taken over;
  // memory: a copy), to be decoded by its conversions off this thread.
  static Result Load(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* file, Segment** out,
                     std::string* why) {
    if (LooksLikeWav(data, size)) {
      auto source = std::make_shared<WavSource>();
      if (!ParseWav(data, size, &source->layout, why)) return kBadData;
      if (file) {
        // Moving hands over the buffer without a copy, and layout.offset still fits because the
        // whole file comes along.
        source->bytes = std::move(*file);
      } else {
        // The segment must not depend on the caller's memory, so the sample bytes alone are copied
        // and the offset becomes 0 to match: 1000 frames of 4 bytes copy 4000 bytes.
        const std::uint8_t* samples = data + source->layout.offset;
        source->bytes.assign(samples, samples + source->layout.frames * source->layout.FrameBytes());
        source->layout.offset = 0;
      }
      *out = new SegmentImpl(std::shared_ptr<const WavSource>(std::move(source)));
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
