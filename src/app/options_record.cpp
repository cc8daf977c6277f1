/*
 * Converts the options record to and from its file bytes, lowest byte first on any host. Values
 * are not range-checked in either direction.
 */
#include "app/options_record.h"

#include <cstring>

OptionsBlock Options{};

namespace {

// The record is ten 32-bit values in file order.
constexpr int OptionCount = OptionsFileSize / 4;

}  // namespace

void EncodeOptions(const OptionsBlock& options, std::uint8_t out[OptionsFileSize]) {
  std::int32_t fields[OptionCount];
  std::memcpy(fields, &options, sizeof fields);
  for (int i = 0; i < OptionCount; ++i) {
    const auto v = static_cast<std::uint32_t>(fields[i]);
    // For example, 300 (0x12C) is stored as 2C 01 00 00.
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<std::uint8_t>(v >> (8 * b));
  }
}

void DecodeOptions(const std::uint8_t in[OptionsFileSize], OptionsBlock* options) {
  std::int32_t fields[OptionCount];
  for (int i = 0; i < OptionCount; ++i) {
    std::uint32_t v = 0;
    // Widened before the shift, because a byte of 0x80 or more shifted by 24 would not fit a
    // signed int.
    for (int b = 0; b < 4; ++b) v |= static_cast<std::uint32_t>(in[i * 4 + b]) << (8 * b);
    fields[i] = static_cast<std::int32_t>(v);
  }
  std::memcpy(options, fields, sizeof fields);
}
