// Synthesised sound effects and the three tunes.
#pragma once

#include <cstdint>
#include <vector>

#include "writers.h"

namespace cg {
void WriteSounds(Output& out);
// Standard MIDI File writer pieces, exposed for the tunes.
struct MidiEvent {
  std::uint32_t tick;
  std::vector<std::uint8_t> bytes;  // status and data, or a meta event starting with 0xFF
};
std::vector<std::uint8_t> EncodeMidi(const std::vector<std::vector<MidiEvent>>& tracks, int ppqn);
}  // namespace cg
