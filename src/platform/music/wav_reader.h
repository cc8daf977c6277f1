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

// True when the bytes start like a RIFF WAVE file.
bool LooksLikeWav(const std::uint8_t* data, std::size_t size);

// Decodes a whole file. On failure returns false and says why in *why; on success
// *why is empty, or says what was mended: a data chunk cut short (its whole frames are
// read) or a RIFF size that disagrees with the file.
bool ReadWav(const std::uint8_t* data, std::size_t size, PcmData* out, std::string* why);

}  // namespace music
