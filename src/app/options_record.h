// The user's options: ten little-endian 32-bit values, both the in-memory record
// and the whole content of saves\quarvend.opt.
#pragma once

#include <cstdint>

struct OptionsBlock {
  std::int32_t musicOn;
  std::int32_t soundOn;
  std::int32_t extraSoundsOn;
  std::int32_t spareChoiceA;
  std::int32_t fogMode;  // 0 table fog, 1 vertex fog, 2 none
  std::int32_t spareChoiceB;
  std::int32_t volume;   // 0..100
  std::int32_t textureSet;
  std::int32_t spareValue;
  std::int32_t shadowsOn;
};
static_assert(sizeof(OptionsBlock) == 40);

constexpr int OptionsFileSize = 40;
constexpr const char* OptionsFileName = "saves\\quarvend.opt";

extern OptionsBlock Options;

// The record as the 40 bytes of the file, and back.
void EncodeOptions(const OptionsBlock& options, std::uint8_t out[OptionsFileSize]);
void DecodeOptions(const std::uint8_t in[OptionsFileSize], OptionsBlock* options);
