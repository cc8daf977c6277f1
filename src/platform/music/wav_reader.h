// RIFF WAVE reader: PCM 8/16/24/32-bit and 32-bit float, mono or stereo, into
// interleaved float samples at the file's own rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace music {

struct PcmData {
  std::uint32_t rate = 0;
  std::uint32_t channels = 0;       // 1 or 2
  std::uint64_t frames = 0;
  std::vector<float> samples;       // frames * channels, interleaved, -1..1
};

// How a file's samples are stored and where they start.
struct WavLayout {
  std::uint16_t tag = 0;        // 1 PCM, 3 float
  std::uint16_t bits = 0;
  std::uint32_t rate = 0;
  std::uint32_t channels = 0;
  std::uint64_t frames = 0;
  std::size_t offset = 0;       // of the first sample, from the start of the file
  std::size_t FrameBytes() const { return std::size_t(channels) * (bits / 8); }
};

// True when the bytes start like a RIFF WAVE file.
bool LooksLikeWav(const std::uint8_t* data, std::size_t size);

// Checks a whole file and finds its samples: the first data chunk, in frames of one sample
// per channel. On failure returns false and says why in *why; on success *why is empty, or
// says what was mended: a data chunk cut short (its whole frames are read), a RIFF size that
// disagrees with the file, a block size other than the frame's (only one too small for the
// samples fails), a second data chunk (ignored).
bool ParseWav(const std::uint8_t* data, std::size_t size, WavLayout* out, std::string* why);

// The frames ParseWav found, from samples (which points at the first one); cannot fail.
void DecodeWav(const WavLayout& layout, const std::uint8_t* samples, PcmData* out);

// ParseWav, then DecodeWav.
bool ReadWav(const std::uint8_t* data, std::size_t size, PcmData* out, std::string* why);

}  // namespace music
