/*
 * Reads a Standard MIDI File, plain or wrapped in RIFF RMID, into one list of channel events
 * sorted by tick plus a tempo map. ReadMidi checks the header, walks each track event by event,
 * then merges the tracks by sorting and gives each tempo point its start in seconds. SecondsAt and
 * TickAt search that map in opposite directions, so its points must stay in rising order. Songs
 * timed in frames per second bypass the map and use a constant tick rate. Chunk and event lengths
 * are checked against the bytes left before use.
 */
#include "platform/music/midi_reader.h"

#include <algorithm>
#include <cstring>

namespace music {
namespace {

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

// Finds the SMF inside a RIFF RMID file; the plain file is returned as it is.
bool Unwrap(const std::uint8_t*& data, std::size_t& size, std::string* why) {
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "RMID", 4) == 0) {
    std::size_t pos = 12;
    while (pos + 8 <= size) {
      const std::uint32_t len = Le32(data + pos + 4);
      if (len > size - pos - 8) return Fail(why, "RMID chunk runs past the end of the file");
      if (std::memcmp(data + pos, "data", 4) == 0) {
        data += pos + 8;
        size = len;
        return true;
      }
      // RIFF pads odd chunks to an even length: a 5-byte chunk at 12 is followed by one at 12 + 8
      // + 5 + 1 = 26.
      pos += 8 + std::size_t(len) + (len & 1);
    }
    return Fail(why, "RMID file without a data chunk");
  }
  return true;
}

// Data bytes that follow each status nibble (0x8 .. 0xE).
int DataBytes(std::uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 1;
    default:
      return 2;
  }
}

struct TrackTempo {
  std::uint64_t tick;
  std::uint32_t micros;
  std::size_t order;
};

}  // namespace

bool LooksLikeMidi(const std::uint8_t* data, std::size_t size) {
  if (size >= 4 && std::memcmp(data, "MThd", 4) == 0) return true;
  return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "RMID", 4) == 0;
}

// out changes only on success. why is then empty or names what was read leniently; on failure it
// holds the reason.
bool ReadMidi(const std::uint8_t* data, std::size_t size, MidiSong* out, std::string* why) {
  if (why) why->clear();
  if (!Unwrap(data, size, why)) return false;
  if (size < 14 || std::memcmp(data, "MThd", 4) != 0) return Fail(why, "not a Standard MIDI File");
  const std::uint32_t headerLen = Be32(data + 4);
  if (headerLen < 6 || headerLen > size - 8) return Fail(why, "bad MIDI header");
  const std::uint16_t format = Be16(data + 8);
  const std::uint16_t tracks = Be16(data + 10);
  const std::uint16_t division = Be16(data + 12);
  if (format > 2) return Fail(why, "unknown MIDI file format");
  if (tracks == 0) return Fail(why, "MIDI file without tracks");

  MidiSong song;
  song.format = format;
  // A set high bit means frame-based time: 0xE728 has high byte -25 and low byte 40, so 25 * 40 =
  // 1000 ticks per second. Rate 29 stands for 29.97.
  if (division & 0x8000) {
    const int fps = -std::int8_t(division >> 8);
    const int perFrame = division & 0xFF;
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0)
      return Fail(why, "bad MIDI time division");
    song.ticksPerSecond = (fps == 29 ? 29.97 : double(fps)) * perFrame;
  } else {
    if (division == 0) return Fail(why, "bad MIDI time division");
    song.ticksPerQuarter = division;
  }

  std::vector<TrackTempo> tempos;
  bool carried = false, realTime = false;  // what was read leniently, said once each
  std::uint64_t trackStart = 0;  // format 2 plays its tracks one after the other
  std::size_t pos = 8 + std::size_t(headerLen);
  int found = 0;
  // Only MTrk chunks count towards the header's number; bytes after the last one are ignored.
  while (found < tracks) {
    if (pos + 8 > size) return Fail(why, "MIDI file ends before its last track");
    const std::uint32_t len = Be32(data + pos + 4);
    if (len > size - pos - 8) return Fail(why, "MIDI track runs past the end of the file");
    const std::uint8_t* chunk = data + pos;
    const std::uint8_t* p = chunk + 8;
    const std::uint8_t* end = p + len;
    // Moved past the chunk before parsing, so leaving a track early still lands on the next chunk.
    pos += 8 + std::size_t(len);
    if (std::memcmp(chunk, "MTrk", 4) != 0) continue;  // unknown chunk: skipped
    ++found;

    std::uint64_t tick = trackStart;
    // Meta and system exclusive events leave running status as it was, as lenient
    // players do (the file format says they cancel it).
    std::uint8_t running = 0;
    bool pastMeta = false;
    while (p < end) {
      std::uint32_t delta = 0;
      int n = 0;
      for (;;) {
        if (p >= end) return Fail(why, "MIDI track ends inside an event");
        const std::uint8_t b = *p++;
        // Seven bits per byte, the high bit set while more follow: 0x83 0x60 gives 3 * 128 + 96 =
        // 480. A fourth byte asking for a fifth is refused.
        delta = (delta << 7) | (b & 0x7F);
        if (!(b & 0x80)) break;
        if (++n == 4) return Fail(why, "bad MIDI delta time");
      }
      tick += delta;
      if (p >= end) return Fail(why, "MIDI track ends inside an event");
      std::uint8_t status = *p;
      if (status & 0x80) {
        ++p;
      } else {
        if (!running) return Fail(why, "MIDI data byte without a status");
        // p stays put, as this byte is the first data byte of an event reusing the last channel
        // status.
        status = running;
        carried |= pastMeta;
      }
      if (status >= 0xF8 && status <= 0xFE) {
        realTime = true;  // a byte of the wire protocol, no event of the file
        // Its delta time has already been added to tick, so later events keep their place.
        continue;
      }
      pastMeta = status >= 0xF0;
      if (status == 0xFF) {
        if (p >= end) return Fail(why, "MIDI track ends inside an event");
        const std::uint8_t type = *p++;
        std::uint32_t metaLen = 0;
        n = 0;
        for (;;) {
          if (p >= end) return Fail(why, "MIDI track ends inside an event");
          const std::uint8_t b = *p++;
          metaLen = (metaLen << 7) | (b & 0x7F);
          if (!(b & 0x80)) break;
          if (++n == 4) return Fail(why, "bad MIDI meta event length");
        }
        if (metaLen > std::size_t(end - p)) return Fail(why, "MIDI meta event runs past its track");
        if (type == 0x51 && metaLen >= 3) {
          // Microseconds per quarter note, big-endian: 07 A1 20 is 500000, or 120 beats a minute.
          // Zero becomes 1 because TickAt divides by it.
          std::uint32_t micros = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
          if (micros == 0) micros = 1;
          tempos.push_back({tick, micros, tempos.size()});
        }
        p += metaLen;
        if (type == 0x2F) break;  // end of track
      } else if (status == 0xF0 || status == 0xF7) {
        std::uint32_t sysLen = 0;
        n = 0;
        for (;;) {
          if (p >= end) return Fail(why, "MIDI track ends inside an event");
          const std::uint8_t b = *p++;
          sysLen = (sysLen << 7) | (b & 0x7F);
          if (!(b & 0x80)) break;
          if (++n == 4) return Fail(why, "bad MIDI system exclusive length");
        }
        if (sysLen > std::size_t(end - p)) return Fail(why, "MIDI system exclusive runs past its track");
        p += sysLen;
      } else if (status >= 0xF0) {
        return Fail(why, "MIDI system message inside a track");
      } else {
        running = status;
        std::uint8_t bytes[2] = {0, 0};
        for (int i = 0; i < DataBytes(status); ++i) {
          // Real-time bytes may sit between a status and its data; skipping them keeps them out of
          // data1 and data2.
          while (p < end && *p >= 0xF8 && *p <= 0xFE) {
            realTime = true;
            ++p;
          }
          if (p >= end) return Fail(why, "MIDI track ends inside an event");
          bytes[i] = *p++ & 0x7F;
        }
        MidiEvent e;
        e.tick = tick;
        e.status = status;
        e.data1 = bytes[0];
        e.data2 = bytes[1];
        song.events.push_back(e);
      }
    }
    // Includes the delta before the end-of-track event, so trailing silence counts.
    song.lengthTicks = std::max(song.lengthTicks, tick);
    if (format == 2) trackStart = tick;
  }

  // Stable, so events on one tick keep track order and, within a track, file order.
  std::stable_sort(song.events.begin(), song.events.end(),
                   [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
  std::stable_sort(tempos.begin(), tempos.end(), [](const TrackTempo& a, const TrackTempo& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  // The default point keeps the map from being empty, which both lookups rely on.
  song.tempo.push_back(TempoPoint{});
  for (const TrackTempo& t : tempos) {
    if (t.tick == song.tempo.back().tick)
      song.tempo.back().microsPerQuarter = t.micros;  // the later one at the same tick wins
    else
      song.tempo.push_back({t.tick, t.micros, 0.0});
  }
  // Each point adds the span before it at the previous tempo: 960 ticks at 480 per quarter and
  // 500000 microseconds last 1 second. The max avoids dividing by zero when ticksPerQuarter is 0.
  for (std::size_t i = 1; i < song.tempo.size(); ++i) {
    const TempoPoint& prev = song.tempo[i - 1];
    song.tempo[i].seconds = prev.seconds + double(song.tempo[i].tick - prev.tick) * prev.microsPerQuarter /
                                               (1e6 * std::max<std::uint32_t>(song.ticksPerQuarter, 1));
  }
  if (why) {
    if (carried) *why = "running status carried across a meta or system exclusive event";
    if (realTime) *why += std::string(carried ? "; " : "") + "system real-time bytes skipped";
  }
  *out = std::move(song);
  return true;
}

double MidiSong::SecondsAt(std::uint64_t tick) const { return SecondsAt(double(tick)); }

double MidiSong::SecondsAt(double tick) const {
  if (ticksPerQuarter == 0) return ticksPerSecond > 0 ? tick / ticksPerSecond : 0.0;
  // Finds the first point after tick and steps back one, so a tick exactly on a tempo change uses
  // the new tempo.
  auto it = std::upper_bound(tempo.begin(), tempo.end(), tick,
                             [](double t, const TempoPoint& p) { return t < double(p.tick); });
  const TempoPoint& p = it == tempo.begin() ? tempo.front() : *(it - 1);
  return p.seconds + (tick - double(p.tick)) * p.microsPerQuarter / (1e6 * ticksPerQuarter);
}

// The inverse of SecondsAt: 0.25 seconds into a tempo of 500000 microseconds at 480 ticks per
// quarter is 240 ticks past its point.
double MidiSong::TickAt(double seconds) const {
  if (ticksPerQuarter == 0) return seconds * ticksPerSecond;
  auto it = std::upper_bound(tempo.begin(), tempo.end(), seconds,
                             [](double s, const TempoPoint& p) { return s < p.seconds; });
  const TempoPoint& p = it == tempo.begin() ? tempo.front() : *(it - 1);
  return double(p.tick) + (seconds - p.seconds) * 1e6 * ticksPerQuarter / p.microsPerQuarter;
}

// Takes the tempo from the caller, not the map, so bpm must not be 0. At 120 and 480 ticks per
// quarter a tick lasts 60 / 57600, about 0.00104 seconds. Frame-timed songs ignore bpm.
double MidiSong::SecondsPerTickAt(double bpm) const {
  if (ticksPerQuarter == 0) return ticksPerSecond > 0 ? 1.0 / ticksPerSecond : 0.0;
  return 60.0 / (bpm * ticksPerQuarter);
}

}  // namespace music
