// Start-up cost of the game's ten sounds from the generated run folder, as LoadSounds
// spends it on the main thread: each file is read, parsed and downloaded to a 48 kHz
// path. The path is kept across iterations, so only the first one starts the SoundFont
// load of the MIDI downloads, as the game's single start does.
//
// The game loads its sounds once, in a fresh process: GameSoundsFirstLoadAndDownload is
// that single cold pass and means it only when run on its own, for example
//   for i in 1 2 3 4 5; do bench_music --benchmark_filter=GameSoundsFirst; done
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "music/sound_fixtures.h"
#include "platform/music/host.h"
#include "platform/music/music.h"
#include "platform/music/wav_reader.h"

using namespace fixtures;

namespace {

constexpr const char* kGameSounds[] = {"wav\\bleep.wav",   "wav\\backg.wav",  "wav\\boing.wav",   "wav\\crash.wav",
                                       "wav\\tdown.wav",   "wav\\thrust.wav", "wav\\thrustb.wav", "wav\\vdctitle.mid",
                                       "wav\\qvstart.mid", "wav\\qvsucc.mid"};

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Loads the ten sounds, downloading each one unless told not to; false when the run
// folder is missing.
bool LoadAll(ManualMix& mix, bool download, std::vector<music::Segment*>* out) {
  for (const char* name : kGameSounds) {
    music::Segment* s = nullptr;
    if (mix.loader->LoadObjectFromFile(name, &s) < 0) return false;
    if (download) {
      if (s->Kind() == music::SegmentKind::Midi) s->MarkStandardMidi();
      s->Download(mix.path);
    }
    out->push_back(s);
  }
  return true;
}

// Plays every sound once and stops it: a play has the converted sound in hand.
void PlayAll(ManualMix& mix, const std::vector<music::Segment*>& segments) {
  for (music::Segment* s : segments)
    if (s->Kind() == music::SegmentKind::Wave) mix.perf->PlaySegmentEx(s, music::PlaySecondary, 0, mix.path);
  mix.perf->Stop(nullptr, 0, 0);
}

void ReleaseAll(std::vector<music::Segment*>* segments) {
  for (music::Segment* s : *segments) s->Release();
  segments->clear();
}

// The main thread's time in LoadSounds: LoadObjectFromFile and Download of all ten.
void LoadAndDownload(benchmark::State& state) {
  ManualMix mix(48000);
  mix.loader->SetSearchDirectory(QUARVEND_GAME_DIR, false);
  std::vector<music::Segment*> segments;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!LoadAll(mix, true, &segments)) {
      state.SkipWithError("the run folder has not been generated");
      return;
    }
    state.SetIterationTime(Since(start));
    PlayAll(mix, segments);  // the conversions finish outside the measured time
    ReleaseAll(&segments);
  }
}
void GameSoundsFirstLoadAndDownload(benchmark::State& state) { LoadAndDownload(state); }
BENCHMARK(GameSoundsFirstLoadAndDownload)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
void GameSoundsLoadAndDownload(benchmark::State& state) { LoadAndDownload(state); }
BENCHMARK(GameSoundsLoadAndDownload)->UseManualTime()->Unit(benchmark::kMillisecond);

// From the first load until every effect could start: loading, downloading and the
// first play of each WAV, which has to have its converted sound.
void GameSoundsUntilPlayable(benchmark::State& state) {
  ManualMix mix(48000);
  mix.loader->SetSearchDirectory(QUARVEND_GAME_DIR, false);
  std::vector<music::Segment*> segments;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!LoadAll(mix, true, &segments)) {
      state.SkipWithError("the run folder has not been generated");
      return;
    }
    PlayAll(mix, segments);
    state.SetIterationTime(Since(start));
    ReleaseAll(&segments);
  }
}
BENCHMARK(GameSoundsUntilPlayable)->UseManualTime()->Unit(benchmark::kMillisecond);

// LoadObjectFromFile alone (read and parse), for what moving it off the main thread
// could win.
void LoadOnly(benchmark::State& state) {
  ManualMix mix(48000);
  mix.loader->SetSearchDirectory(QUARVEND_GAME_DIR, false);
  std::vector<music::Segment*> segments;
  for (auto _ : state) {
    if (!LoadAll(mix, false, &segments)) {
      state.SkipWithError("the run folder has not been generated");
      return;
    }
    state.PauseTiming();
    ReleaseAll(&segments);
    state.ResumeTiming();
  }
}
void GameSoundsFirstLoadOnly(benchmark::State& state) { LoadOnly(state); }
BENCHMARK(GameSoundsFirstLoadOnly)->Iterations(1)->Unit(benchmark::kMillisecond);
void GameSoundsLoadOnly(benchmark::State& state) { LoadOnly(state); }
BENCHMARK(GameSoundsLoadOnly)->Unit(benchmark::kMillisecond);

// The largest file (8 s of background) split into its read and its parse.
const std::string kBackground = std::string(QUARVEND_GAME_DIR) + "/wav/backg.wav";

void BackgroundRead(benchmark::State& state) {
  std::vector<unsigned char> bytes;
  std::string why;
  for (auto _ : state) {
    if (!music::host::ReadWholeFile(kBackground, &bytes, &why)) {
      state.SkipWithError("the run folder has not been generated");
      return;
    }
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BackgroundRead)->Unit(benchmark::kMicrosecond);

void BackgroundParse(benchmark::State& state) {
  std::vector<unsigned char> bytes;
  std::string why;
  if (!music::host::ReadWholeFile(kBackground, &bytes, &why)) {
    state.SkipWithError("the run folder has not been generated");
    return;
  }
  for (auto _ : state) {
    music::PcmData pcm;
    music::ReadWav(bytes.data(), bytes.size(), &pcm, &why);
    benchmark::DoNotOptimize(pcm.samples.data());
  }
}
BENCHMARK(BackgroundParse)->Unit(benchmark::kMicrosecond);

}  // namespace

