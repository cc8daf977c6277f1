// Small WAV and Standard MIDI files built in memory, and measures of rendered sound.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/music/music.h"

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, as RIFF needs: 0x1234 becomes 34 12. Bits above the low 16 are dropped.
inline void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Big-endian, as Standard MIDI files need: 0x1234 becomes 12 34.
inline void PutBe16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v >> 8));
  b.push_back(std::uint8_t(v));
}
inline void PutBe32(Bytes& b, std::uint32_t v) {
  PutBe16(b, v >> 16);
  PutBe16(b, v & 0xFFFF);
}
// Copies exactly four characters and no terminator, so `tag` must have at least four.
inline void PutTag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(tag[i]));
}

// Tests fill this by position, as in {3, 2, 48000, 32}, so the order of the fields matters.
struct WavFormat {
  std::uint16_t tag = 1;  // 1 PCM, 3 float
  std::uint16_t channels = 1;
  std::uint32_t rate = 48000;
  std::uint16_t bits = 16;
  bool extensible = false;
};

// A RIFF WAVE file around raw sample bytes.
inline Bytes Wav(const WavFormat& f, const Bytes& data) {
  // The format chunk is built first because its length, 16 or 40 bytes, goes into two size fields
  // ahead of it.
  Bytes fmt;
  // An extensible file carries 0xFFFE here, and the real tag moves into the sub-format below.
  Put16(fmt, f.extensible ? 0xFFFE : f.tag);
  Put16(fmt, f.channels);
  Put32(fmt, f.rate);
  // Bytes per frame: 2 channels of 16 bits give 4.
  const std::uint32_t align = f.channels * f.bits / 8;
  Put32(fmt, f.rate * align);
  Put16(fmt, align);
  Put16(fmt, f.bits);
  if (f.extensible) {
    // The count of extension bytes that follow: 2 for the bits, 4 for the channel mask, 2 for the
    // tag and 14 for the tail.
    Put16(fmt, 22);
    Put16(fmt, f.bits);
    Put32(fmt, f.channels == 2 ? 3 : 4);
    Put16(fmt, f.tag);
    const std::uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), tail, tail + 14);
  }
  Bytes out;
  PutTag(out, "RIFF");
  // Counts everything after this field, pad byte included. 100 data bytes with a plain format give
  // 4 + 8 + 16 + 8 + 100 = 136.
  Put32(out, std::uint32_t(4 + 8 + fmt.size() + 8 + data.size() + (data.size() & 1)));
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, std::uint32_t(fmt.size()));
  out.insert(out.end(), fmt.begin(), fmt.end());
  PutTag(out, "data");
  Put32(out, std::uint32_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  // RIFF chunks start at even offsets. The pad byte counts in the RIFF size but not in the data
  // size written above.
  if (data.size() & 1) out.push_back(0);
  return out;
}

// 16-bit PCM sine, the same on every channel.
inline Bytes SineWav(std::uint32_t rate, std::uint16_t channels, double seconds, double hz, double amplitude) {
  Bytes data;
  const auto frames = std::uint32_t(seconds * rate);
  for (std::uint32_t i = 0; i < frames; ++i) {
    // An amplitude of 1 reaches 32767. Larger values don't fit 16 bits, so keep it between 0 and
    // 1.
    const auto v = std::int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate)));
    for (int c = 0; c < channels; ++c) Put16(data, std::uint16_t(v));
  }
  WavFormat f;
  f.channels = channels;
  f.rate = rate;
  return Wav(f, data);
}

// Writes 7 bits per byte, highest group first, with bit 7 set on all but the last byte. The loop
// meets the lowest group first, so the stack reverses the order: 480 becomes 83 60. Five bytes
// hold any 32-bit value.
inline void PutVarLen(Bytes& b, std::uint32_t v) {
  std::uint8_t stack[5];
  int n = 0;
  stack[n++] = v & 0x7F;
  while (v >>= 7) stack[n++] = std::uint8_t(0x80 | (v & 0x7F));
  while (n) b.push_back(stack[--n]);
}

// A track body from (delta, bytes) pairs; the end-of-track event is added.
struct TrackEvent {
  // Ticks since the previous event in the list, not since the start of the track.
  std::uint32_t delta;
  Bytes bytes;
};
inline Bytes Track(const std::vector<TrackEvent>& events, std::uint32_t endDelta = 0) {
  Bytes body;
  for (const auto& e : events) {
    PutVarLen(body, e.delta);
    body.insert(body.end(), e.bytes.begin(), e.bytes.end());
  }
  PutVarLen(body, endDelta);
  body.insert(body.end(), {0xFF, 0x2F, 0x00});
  return body;
}

// Takes the track bodies as they are and derives only the sizes and the track count, so tests can
// pass malformed tracks inside a valid container. The first body starts at offset 22.
inline Bytes Smf(std::uint16_t format, std::uint16_t division, const std::vector<Bytes>& tracks) {
  Bytes out;
  PutTag(out, "MThd");
  PutBe32(out, 6);
  PutBe16(out, format);
  PutBe16(out, std::uint16_t(tracks.size()));
  PutBe16(out, division);
  for (const Bytes& t : tracks) {
    PutTag(out, "MTrk");
    PutBe32(out, std::uint32_t(t.size()));
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

// The tempo is 24 bits, high byte first: 500000 becomes 07 A1 20.
inline Bytes TempoEvent(std::uint32_t microsPerQuarter) {
  return {0xFF, 0x51, 0x03, std::uint8_t(microsPerQuarter >> 16), std::uint8_t(microsPerQuarter >> 8),
          std::uint8_t(microsPerQuarter)};
}

// One channel of quarter notes (480 ticks each) at the given tempo: piano, loud.
inline Bytes Tune(int notes, std::uint32_t microsPerQuarter = 500000, std::uint8_t program = 0) {
  std::vector<TrackEvent> events;
  events.push_back({0, TempoEvent(microsPerQuarter)});
  events.push_back({0, {0xC0, program}});
  for (int i = 0; i < notes; ++i) {
    // The keys cycle through 60, 64 and 68.
    const std::uint8_t key = std::uint8_t(60 + (i * 4) % 12);
    events.push_back({0, {0x90, key, 110}});
    // Each note ends just as the next begins, so Tune(2) lasts 960 ticks, 1 s at the default
    // tempo.
    events.push_back({480, {0x80, key, 0}});
  }
  return Smf(0, 480, {Track(events)});
}

// `from` and `to` index single interleaved samples, not frames, and `to` is exclusive. The end is
// clipped to the size, and an empty range gives 0 instead of dividing by zero.
inline double Rms(const std::vector<float>& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  if (to > s.size()) to = s.size();
  if (to <= from) return 0.0;
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(to - from));
}

inline float Peak(const std::vector<float>& s) {
  float p = 0.0f;
  for (float v : s) p = std::fmax(p, std::fabs(v));
  return p;
}

// Energy of one channel of interleaved samples between two frequencies, from a
// Blackman-Harris windowed FFT of the largest power-of-two span in the middle.
inline double BandEnergy(const std::vector<float>& s, std::size_t stride, double rate, double fromHz, double toHz) {
  // For 1000 frames this gives n = 512 and a span that starts at frame 244, away from the attack
  // and the tail.
  std::size_t n = 1;
  while (n * 2 <= s.size() / stride) n *= 2;
  const std::size_t first = (s.size() / stride - n) / 2;
  std::vector<std::complex<double>> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 2.0 * M_PI * double(i) / double(n - 1);
    // The window falls almost to zero at both ends, which keeps a strong tone from leaking into
    // distant bands.
    const double w = 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
    // Reads the first channel of each frame.
    x[i] = w * s[(first + i) * stride];
  }
  // Puts the input in bit-reversed order, which the in-place passes below need. j follows i with
  // its bits mirrored, so for n = 8 entry 1 swaps with 4. The i < j test stops a pair from being
  // swapped back.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  // Each pass joins pairs of half-length transforms into one of length len. u and v are both read
  // before either slot is overwritten.
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / double(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1.0;
      for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
        x[i + k] = u + v;
        x[i + k + len / 2] = u - v;
      }
    }
  }
  double sum = 0.0;
  // Real input mirrors its spectrum above n / 2, so the upper half adds nothing.
  for (std::size_t k = 0; k <= n / 2; ++k) {
    const double hz = double(k) * rate / double(n);
    // The upper bound is exclusive, so neighbouring bands don't count a bin twice. The sum isn't
    // divided by n: compare bands only between spans of equal length.
    if (hz >= fromHz && hz < toHz) sum += std::norm(x[k]);
  }
  return sum;
}

// A performance in manual mode with one dynamic stereo path, set up as the game's
// audio manager does; everything is played on `path` and mixed by perf->Render.
struct ManualMix {
  music::Performance* perf = nullptr;
  music::Loader* loader = nullptr;
  music::AudioPath* path = nullptr;
  explicit ManualMix(std::uint32_t rate = 48000) {
    music::CreatePerformance(&perf);
    music::CreateLoader(&loader);
    const music::AudioConfig config{music::OutputMode::Manual, rate};
    perf->InitAudio(&config, music::PathSharedStereoPlusReverb, 64, music::AudioAll);
    perf->CreateStandardAudioPath(music::PathDynamicStereo, 64, true, &path);
  }
  ~ManualMix() {
    perf->CloseDown();
    path->Release();
    loader->Release();
    perf->Release();
  }
  // A copy would release the same three pointers a second time in its destructor.
  ManualMix(const ManualMix&) = delete;
  ManualMix& operator=(const ManualMix&) = delete;
};

// Replaces an existing file. Returns false if the file can't be opened or not all bytes were
// written.
inline bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  return ok;
}

}  // namespace fixtures
