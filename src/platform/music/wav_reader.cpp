#include "platform/music/wav_reader.h"

#include <cstring>

namespace music {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
// With this tag the real encoding sits in the first two bytes of the sub-format identifier.
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Bytes 2..15 shared by the PCM and float sub-format identifiers.
constexpr std::uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Assembled byte by byte, so neither alignment nor the host's byte order matters.
std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

// Returns false so that a check can report and leave in one statement; why may be null.
bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

}  // namespace

bool LooksLikeWav(const std::uint8_t* data, std::size_t size) {
  // The size test comes first and keeps both comparisons inside the buffer. Bytes 4 to 7 hold the
  // RIFF size, which is not judged here.
  return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}

bool ParseWav(const std::uint8_t* data, std::size_t size, WavLayout* out, std::string* why) {
  if (why) why->clear();
  if (!LooksLikeWav(data, size)) return Fail(why, "not a RIFF WAVE file");
  // Writers that stream often leave the RIFF and data sizes wrong (or at 0xFFFFFFFF),
  // and cut files keep their header: the walk goes to the file's end, and a data
  // chunk that claims more than is there gives the frames that are.
  const std::size_t end = size;
  std::string mended;
  const std::uint64_t riffEnd = std::uint64_t(U32(data + 4)) + 8;
  if (riffEnd != size)
    mended = "RIFF size says " + std::to_string(riffEnd) + " bytes, the file has " + std::to_string(size);

  bool haveFormat = false;
  std::uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
  std::uint32_t rate = 0;
  const std::uint8_t* samples = nullptr;
  std::size_t sampleBytes = 0;

  std::size_t pos = 12;
  while (pos + 8 <= end) {
    const std::uint8_t* chunk = data + pos;
    std::uint32_t chunkSize = U32(chunk + 4);
    const std::size_t body = pos + 8;
    const bool isData = std::memcmp(chunk, "data", 4) == 0;
    if (chunkSize > end - body) {
      if (haveFormat && samples) break;  // junk after the chunks that matter
      if (!isData) return Fail(why, "chunk runs past the end of the file");
      if (!mended.empty()) mended += "; ";
      mended += "data chunk says " + std::to_string(chunkSize) + " bytes, the file holds " +
                std::to_string(end - body) + ": reading those";
      chunkSize = std::uint32_t(end - body);
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (chunkSize < 16) return Fail(why, "format chunk too short");
      const std::uint8_t* f = data + body;
      tag = U16(f);
      channels = U16(f + 2);
      rate = U32(f + 4);
      blockAlign = U16(f + 12);
      bits = U16(f + 14);
      if (tag == kFormatExtensible) {
        if (chunkSize < 40) return Fail(why, "extensible format chunk too short");
        const std::uint8_t* sub = f + 24;
        if (std::memcmp(sub + 2, kSubFormatTail, sizeof kSubFormatTail) != 0)
          return Fail(why, "unsupported WAV encoding");
        tag = U16(sub);
      }
      haveFormat = true;
    } else if (isData && samples == nullptr) {
      samples = data + body;
      sampleBytes = chunkSize;
    } else if (isData) {
      // As common readers do: the first data chunk is the sound.
      if (!mended.empty()) mended += "; ";
      mended += "a second data chunk is ignored";
    }
    // Chunks are padded to even sizes; a missing last pad byte is tolerated.
    pos = body + chunkSize + (chunkSize & 1);
  }

  if (!haveFormat) return Fail(why, "no format chunk");
  if (!samples) return Fail(why, "no data chunk");
  if (tag != kFormatPcm && tag != kFormatFloat) return Fail(why, "unsupported WAV encoding");
  if (tag == kFormatPcm && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Fail(why, "unsupported sample size");
  if (tag == kFormatFloat && bits != 32) return Fail(why, "unsupported sample size");
  if (channels != 1 && channels != 2) return Fail(why, "unsupported channel count");
  if (rate < 1000 || rate > 768000) return Fail(why, "unsupported sample rate");
  // A frame is its channels' samples; the block size some writers get wrong only has to leave
  // room for them.
  const std::uint32_t frameBytes = channels * (bits / 8u);
  if (blockAlign < frameBytes) return Fail(why, "block size too small for the samples");
  if (blockAlign != frameBytes) {
    if (!mended.empty()) mended += "; ";
    mended += "block size says " + std::to_string(blockAlign) + " bytes, the samples take " +
              std::to_string(frameBytes) + ": reading " + std::to_string(frameBytes);
  }

  if (why) *why = mended;
  out->tag = tag;
  out->bits = bits;
  out->rate = rate;
  out->channels = channels;
  out->frames = sampleBytes / frameBytes;
  out->offset = std::size_t(samples - data);
  return true;
}

// Expects a layout that ParseWav accepted, with samples holding at least frames * FrameBytes()
// bytes.
void DecodeWav(const WavLayout& layout, const std::uint8_t* samples, PcmData* out) {
  out->rate = layout.rate;
  out->channels = layout.channels;
  out->frames = layout.frames;
  const std::size_t count = std::size_t(layout.frames * layout.channels);
  out->samples.resize(count);
  float* dst = out->samples.data();
  const std::uint8_t* src = samples;
  const bool isFloat = layout.tag == kFormatFloat;
  switch (layout.bits) {
    case 8:
      // 8-bit WAV samples are unsigned around 128: 0 becomes -1, 128 becomes 0 and 255 just under
      // 1.
      for (std::size_t i = 0; i < count; ++i) dst[i] = (float(src[i]) - 128.0f) / 128.0f;
      break;
    case 16:
      for (std::size_t i = 0; i < count; ++i, src += 2) dst[i] = float(std::int16_t(U16(src))) / 32768.0f;
      break;
    case 24:
      for (std::size_t i = 0; i < count; ++i, src += 3) {
        // The three bytes go to the top of the word so that the shift back down copies the sign:
        // FF FF FF becomes 0xFFFFFF00, then -1.
        const std::int32_t v = std::int32_t(std::uint32_t(src[0] << 8 | src[1] << 16 | src[2] << 24)) >> 8;
        dst[i] = float(v) / 8388608.0f;
      }
      break;
    case 32:
      for (std::size_t i = 0; i < count; ++i, src += 4) {
        const std::uint32_t raw = U32(src);
        // The tag matters only at this size, since ParseWav accepts float only with 32 bits.
        if (isFloat) {
          float v;
          std::memcpy(&v, &raw, 4);
          // NaN and infinities become silence; loud values are left to the limiter.
          dst[i] = (v == v && v < 1e6f && v > -1e6f) ? v : 0.0f;
        } else {
          // A double holds every 32-bit integer exactly, so the value is rounded just once, on the
          // way to float.
          dst[i] = float(double(std::int32_t(raw)) / 2147483648.0);
        }
      }
      break;
  }
}

// The result owns its samples, so data need not outlive the call.
bool ReadWav(const std::uint8_t* data, std::size_t size, PcmData* out, std::string* why) {
  WavLayout layout;
  if (!ParseWav(data, size, &layout, why)) return false;
  DecodeWav(layout, data + layout.offset, out);
  return true;
}

}  // namespace music
