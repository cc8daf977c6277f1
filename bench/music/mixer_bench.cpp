// Cost of the mixer and the synthesiser as a fraction of real time: the counter
// "cpu_per_audio_second" is the seconds of work per second of sound (0.05 = 5% of one
// core).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "music/sound_fixtures.h"
#include "platform/music/engine.h"
#include "platform/music/music.h"
#include "platform/music/wav_reader.h"

using namespace fixtures;

namespace {

// One Render call of 1024 frames at 48000 Hz makes about 21.3 ms of sound.
constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFrames = 1024;

// Four-part tune with chords, bass and drums, the kind the game's music slots hold.
Bytes BusyTune() {
  // A single track carries all four parts, told apart by the channel in each status byte. Times
  // are deltas from the event before, so a delta of 0 sounds together with its predecessor and the
  // order of the pushes is the order in the file.
  std::vector<TrackEvent> events;
  events.push_back({0, TempoEvent(400000)});
  events.push_back({0, {0xC0, 48}});  // strings
  events.push_back({0, {0xC1, 33}});  // bass
  events.push_back({0, {0xC2, 0}});   // piano
  for (int bar = 0; bar < 32; ++bar) {
    // The root climbs by 5 semitones and wraps within an octave: bars 0 to 3 give 48, 53, 58 and
    // 51. It stays in 48..59, so the lowest note sent (root - 12) is 36 and the highest (root + 12
    // + 6) is 77, inside the MIDI range of 0..127.
    const std::uint8_t root = std::uint8_t(48 + (bar * 5) % 12);
    events.push_back({0, {0x90, root, 80}});
    events.push_back({0, {0x90, std::uint8_t(root + 4), 80}});
    events.push_back({0, {0x90, std::uint8_t(root + 7), 80}});
    events.push_back({0, {0x91, std::uint8_t(root - 12), 100}});
    for (int beat = 0; beat < 4; ++beat) {
      events.push_back({0, {0x99, 36, 110}});
      events.push_back({0, {0x99, 42, 90}});
      events.push_back({0, {0x92, std::uint8_t(root + 12 + beat * 2), 90}});
      // The two deltas of 240 are the only ones that move time: one beat is 480 ticks, the figure
      // given to Smf. The piano note is released at the second of them and so lasts the whole
      // beat.
      events.push_back({240, {0x99, 42, 70}});
      events.push_back({240, {0x82, std::uint8_t(root + 12 + beat * 2), 0}});
    }
    // The chord and the bass are held through all four beats and released with delta 0, just
    // before the next bar starts its own notes.
    events.push_back({0, {0x80, root, 0}});
    events.push_back({0, {0x80, std::uint8_t(root + 4), 0}});
    events.push_back({0, {0x80, std::uint8_t(root + 7), 0}});
    events.push_back({0, {0x81, std::uint8_t(root - 12), 0}});
  }
  return Smf(0, 480, {Track(events)});
}

// A mix with segments looping on its one path. The rig keeps a reference to every started segment
// until its destructor gives them back.
struct Rig : ManualMix {
  std::vector<music::Segment*> segments;

  Rig() : ManualMix(kRate) {}
  Rig(int waves, int tunes) : Rig() {
    for (int i = 0; i < waves + tunes; ++i) {
      // Waves come first and differ in channels, length and pitch, so their loops do not line up:
      // i = 3 is stereo, 1.9 s long, at 350 Hz.
      const Bytes file = i < waves ? SineWav(22050, 1 + i % 2, 1.0 + 0.3 * i, 200.0 + 50 * i, 0.3) : BusyTune();
      music::Segment* s = nullptr;
      loader->LoadObjectFromMemory(file.data(), file.size(), &s);
      Start(s);
    }
  }
  void Start(music::Segment* s) {
    s->Download(path);
    s->SetRepeats(music::RepeatInfinite);
    // Only the first segment is started with PlayDefault; the later ones are secondary, to sound
    // beside it. The test reads the list, so the push must come after the play.
    perf->PlaySegmentEx(s, segments.empty() ? music::PlayDefault : music::PlaySecondary, 0, path);
    segments.push_back(s);
  }
  ~Rig() {
    // Playback is stopped before the references go. The performance belongs to the base class,
    // which is destroyed only after this body has run.
    perf->Stop(nullptr, 0, 0);
    for (auto* s : segments) s->Release();
  }
};

void Measure(benchmark::State& state, Rig& rig) {
  // Two floats per frame, left and right.
  std::vector<float> out(2 * kFrames);
  // 20 calls are about 0.43 s of sound, rendered before the timed loop.
  for (int i = 0; i < 20; ++i) rig.perf->Render(out.data(), kFrames);  // past the first attacks
  for (auto _ : state) {
    rig.perf->Render(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  // The value is the seconds of sound rendered; kIsRate divides it by the CPU time and kInvert
  // turns the quotient over. 1000 iterations are 21.3 s of sound, so 0.213 s of work would show as
  // 0.01.
  state.counters["cpu_per_audio_second"] = benchmark::Counter(
      double(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Run(benchmark::State& state, int waves, int tunes) {
  Rig rig(waves, tunes);
  Measure(state, rig);
}

// The game's own ten sounds from the generated run folder, all looping at once.
void GameSoundsAllSlots(benchmark::State& state) {
  // The default constructor starts nothing, since the segments come from files here. The
  // background sound is listed first and so becomes the one played with PlayDefault.
  Rig rig;
  rig.loader->SetSearchDirectory(QUARVEND_GAME_DIR, false);
  for (const char* name : {"wav\\backg.wav", "wav\\bleep.wav", "wav\\boing.wav", "wav\\crash.wav", "wav\\tdown.wav",
                           "wav\\thrust.wav", "wav\\thrustb.wav", "wav\\vdctitle.mid", "wav\\qvstart.mid",
                           "wav\\qvsucc.mid"}) {
    music::Segment* s = nullptr;
    if (rig.loader->LoadObjectFromFile(name, &s) < 0) {
      state.SkipWithError("the run folder has not been generated");
      // Segments already started are stopped and released by the rig's destructor.
      return;
    }
    rig.Start(s);
  }
  Measure(state, rig);
}
BENCHMARK(GameSoundsAllSlots);

void SevenWaves(benchmark::State& state) { Run(state, 7, 0); }
void OneTune(benchmark::State& state) { Run(state, 0, 1); }
void ThreeTunes(benchmark::State& state) { Run(state, 0, 3); }
// The game's usual worst: the music line and every effect at once.
void OneTuneSevenWaves(benchmark::State& state) { Run(state, 7, 1); }
void AllTenSlots(benchmark::State& state) { Run(state, 7, 3); }

BENCHMARK(SevenWaves);
BENCHMARK(OneTune);
BENCHMARK(ThreeTunes);
BENCHMARK(OneTuneSevenWaves);
BENCHMARK(AllTenSlots);

// Load, download and the first play, which has the converted sound in hand.
void ConvertOneSecond(benchmark::State& state) {
  const Bytes file = SineWav(22050, 2, 1.0, 440.0, 0.5);
  // The mix is made once outside the loop, so its set-up is not timed. The segment is loaded anew
  // on each pass.
  ManualMix mix(kRate);
  for (auto _ : state) {
    music::Segment* s = nullptr;
    mix.loader->LoadObjectFromMemory(file.data(), file.size(), &s);
    s->Download(mix.path);
    mix.perf->PlaySegmentEx(s, music::PlaySecondary, 0, mix.path);
    mix.perf->Stop(nullptr, 0, 0);
    s->Release();
  }
}
BENCHMARK(ConvertOneSecond)->Unit(benchmark::kMillisecond);

// Resampling at download, per second of sound converted (22050 Hz stereo to 48 kHz):
// the engine's library resampler against the four-point cubic Hermite interpolation
// it replaced (no anti-imaging filter), kept here as the yardstick.
music::PcmData OneSecondAt22050() {
  // One second is made and parsed before the timed loops, so only the resampling is measured.
  const Bytes file = SineWav(22050, 2, 1.0, 440.0, 0.5);
  music::PcmData pcm;
  std::string why;
  music::ReadWav(file.data(), file.size(), &pcm, &why);
  return pcm;
}

void CountSecondsOfSound(benchmark::State& state) {
  // Each iteration converts one second of sound, so the iteration count is already the seconds of
  // audio and needs no frame arithmetic.
  state.counters["cpu_per_audio_second"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ResampleLibrary(benchmark::State& state) {
  const music::PcmData pcm = OneSecondAt22050();
  for (auto _ : state) benchmark::DoNotOptimize(music::ConvertWave(pcm, kRate));
  CountSecondsOfSound(state);
}
BENCHMARK(ResampleLibrary)->Unit(benchmark::kMicrosecond);

// Each output sample is a cubic through the two source frames around its position, with slopes
// taken from their outer neighbours.
std::vector<float> CubicHermite(const music::PcmData& source, std::uint32_t rate) {
  const std::uint64_t frames = music::ConvertedFrames(source.frames, source.rate, rate);
  const std::uint32_t channels = source.channels;
  // The output has two floats per frame whatever the source; a mono source fills the left one and
  // leaves the right at 0.
  std::vector<float> out(std::size_t(frames) * 2);
  const std::int64_t last = std::int64_t(source.frames) - 1;
  auto at = [&](std::int64_t frame, std::uint32_t c) {
    // Frames outside the sound repeat the nearest end: the first output frame asks for frame -1
    // and gets frame 0, and the last ones hold the final frame.
    return source.samples[std::size_t(std::clamp<std::int64_t>(frame, 0, last)) * channels + c];
  };
  const double step = double(source.rate) / double(rate);
  for (std::uint64_t i = 0; i < frames; ++i) {
    // The position is computed from i instead of being summed up, so rounding does not build up.
    // With a step of 0.459375, output frame 100 is at 45.9375: k = 45, t = 0.9375, and frames 44
    // to 47 are read.
    const double pos = double(i) * step;
    const std::int64_t k = std::int64_t(pos);
    const float t = float(pos - double(k));
    for (std::uint32_t c = 0; c < channels; ++c) {
      const float y0 = at(k - 1, c), y1 = at(k, c), y2 = at(k + 1, c), y3 = at(k + 2, c);
      const float a = -0.5f * y0 + 1.5f * y1 - 1.5f * y2 + 0.5f * y3;
      const float b = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
      const float d = -0.5f * y0 + 0.5f * y2;
      // The polynomial gives y1 at t = 0 and y2 at t = 1, so neighbouring pieces join without a
      // jump. Points on a line stay on it: 0, 1, 2, 3 give a = 0, b = 0, d = 1 and the result 1 +
      // t.
      out[std::size_t(2 * i + c)] = ((a * t + b) * t + d) * t + y1;
    }
  }
  return out;
}

void ResampleCubicHermite(benchmark::State& state) {
  const music::PcmData pcm = OneSecondAt22050();
  // The returned vector is a temporary, so its allocation and release are part of the time, as
  // they are for the library's result above.
  for (auto _ : state) benchmark::DoNotOptimize(CubicHermite(pcm, kRate));
  CountSecondsOfSound(state);
}
BENCHMARK(ResampleCubicHermite)->Unit(benchmark::kMicrosecond);

}  // namespace
