// Standard MIDI File reader (formats 0, 1 and 2, also wrapped in RIFF RMID): the
// channel messages of every track merged in time order, the tempo map and the
// song's length in ticks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace music {

struct MidiEvent {
  std::uint64_t tick = 0;
  std::uint8_t status = 0;  // 0x80..0xEF
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
};

struct TempoPoint {
  std::uint64_t tick = 0;
  std::uint32_t microsPerQuarter = 500000;
  double seconds = 0.0;  // time of the point at the file's own tempo
};

struct MidiSong {
  std::uint16_t format = 0;
  std::uint32_t ticksPerQuarter = 0;  // 0 for time-code files
  double ticksPerSecond = 0.0;        // time-code files only
  std::uint64_t lengthTicks = 0;      // the last track end
  std::vector<MidiEvent> events;      // sorted by tick, stable across tracks
  std::vector<TempoPoint> tempo;      // sorted, first at tick 0

  // Seconds at the file's own tempo map.
  double SecondsAt(std::uint64_t tick) const;
  double SecondsAt(double tick) const;
  // Inverse of SecondsAt.
  double TickAt(double seconds) const;
  double LengthSeconds() const { return SecondsAt(lengthTicks); }
  // Seconds per tick at a fixed tempo in beats per minute (ignores the map).
  double SecondsPerTickAt(double bpm) const;
};

// True when the bytes start like a Standard MIDI File or a RIFF RMID file.
bool LooksLikeMidi(const std::uint8_t* data, std::size_t size);

// Parses a whole file. On failure returns false and says why in *why; on success
// *why is empty, or says what was read leniently: running status kept across a meta
// or system exclusive event, system real-time bytes (0xF8..0xFE) skipped.
bool ReadMidi(const std::uint8_t* data, std::size_t size, MidiSong* out, std::string* why);

}  // namespace music
