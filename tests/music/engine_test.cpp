/*
 * Checks the music engine by its output: the samples it mixes, the notifications it sends and when
 * they arrive. Most tests use manual output, where sound advances only as Render asks for it, so
 * times can be compared without a real clock. The usual path is Load, which makes and downloads a
 * segment, then Play, then Render, which collects samples and notifications together. Two hooks
 * hold the SoundFont load and the sound conversion on their worker threads, so tests can show what
 * waits for them and what does not. The last tests cover finding files and SoundFonts on disk.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "music/sound_fixtures.h"
#include "platform/music/engine.h"
#include "platform/music/music.h"
#include "platform/music/synth.h"
#include "platform/music/wav_reader.h"
#include "platform/os/os.h"

using namespace fixtures;
using music::NotificationOption;

namespace {

// The rate of the mix. Times turn into sample positions through it: 10 ms is 480 frames, or 960
// interleaved floats.
constexpr std::uint32_t kRate = 48000;

// A notification with the rendered time between the latest Play and the end of the piece in which
// it was taken.
struct Timed {
  NotificationOption option;
  double seconds;
};

// Owns one performance, loader, audio path and event, plus the segments made by Load. A test that
// needs another output mode or a hook in place calls Close and then Open again, and TearDown
// closes whatever is open at the end.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override { Open(music::OutputMode::Manual); }

  void TearDown() override { Close(); }

  // The path is created last because it comes from the performance, which must have its audio set
  // up by then. The notification type and event are registered before any play, so no start is
  // missed.
  void Open(music::OutputMode mode) {
    event = music::CreateEvent();
    ASSERT_EQ(music::CreatePerformance(&perf), music::kOk);
    ASSERT_EQ(music::CreateLoader(&loader), music::kOk);
    perf->AddNotificationType(music::NotificationSegment);
    perf->SetNotificationHandle(event, 0);
    const music::AudioConfig config{mode, kRate};
    ASSERT_EQ(perf->InitAudio(&config, music::PathSharedStereoPlusReverb, 64, music::AudioAll), music::kOk);
    ASSERT_EQ(perf->CreateStandardAudioPath(music::PathDynamicStereo, 64, true, &path), music::kOk);
  }

  // Segments go first and the performance is closed down before the loader and the path lose their
  // references. The pointers are cleared so that Open can fill them anew.
  void Close() {
    for (music::Segment* s : segments) s->Release();
    segments.clear();
    if (perf) perf->CloseDown();
    if (loader) loader->Release();
    if (perf) perf->Release();
    if (path) path->Release();
    loader = nullptr;
    perf = nullptr;
    path = nullptr;
    music::CloseEvent(event);
    event = nullptr;
  }

  // The fixture keeps the reference and gives it back in Close, so callers must not release the
  // result. Passing false for download leaves the segment without sound data on the path. Returns
  // null if loading failed, after recording the failure.
  music::Segment* Load(const Bytes& file, bool download = true) {
    music::Segment* s = nullptr;
    EXPECT_EQ(loader->LoadObjectFromMemory(file.data(), file.size(), &s), music::kOk);
    if (!s) return nullptr;
    segments.push_back(s);
    if (download) {
      EXPECT_GE(s->Download(path), 0);
    }
    return s;
  }

  // Secondary plays layer over each other, while a primary one replaces the primary before it. The
  // clock is noted here because notification times are counted from the latest play.
  void Play(music::Segment* s, bool secondary = true) {
    ASSERT_EQ(perf->PlaySegmentEx(s, secondary ? music::PlaySecondary : music::PlayDefault, 0, path), music::kOk);
    playedAt = clock;
  }

  // Renders in 10 ms pieces, noting when each notification is taken.
  std::vector<float> Render(double seconds, std::vector<Timed>* notes = nullptr) {
    // Small pieces set the resolution of the noted times: a notification is seen at the end of its
    // piece, up to 10 ms late, which is why the tests allow 0.011 s. The last piece is shorter
    // when the length is no multiple of 480 frames.
    const std::uint32_t piece = kRate / 100;
    const auto frames = std::uint32_t(std::lround(seconds * kRate));
    std::vector<float> out(std::size_t(frames) * 2);
    for (std::uint32_t done = 0; done < frames; done += piece) {
      const std::uint32_t n = std::min(piece, frames - done);
      perf->Render(out.data() + std::size_t(done) * 2, n);
      clock += double(n) / kRate;
      music::Notification note;
      while (perf->GetNotification(&note) == music::kOk) {
        if (notes) notes->push_back({note.option, clock - playedAt});
        // Each notification carries a reference to its segment. Without this release the segment
        // would outlive its owner and the reference counts checked further down would be wrong.
        if (note.segment) note.segment->Release();
      }
    }
    return out;
  }

  static std::vector<NotificationOption> Options(const std::vector<Timed>& notes) {
    std::vector<NotificationOption> out;
    for (const Timed& t : notes) out.push_back(t.option);
    return out;
  }

  // RMS of the left side between two times of a rendered buffer.
  static double RmsBetween(const std::vector<float>& s, double from, double to) {
    // Frames times two gives an even index, so the range starts on a left sample.
    return Rms(s, std::size_t(from * kRate) * 2, std::size_t(to * kRate) * 2);
  }

  music::Event* event = nullptr;
  music::Performance* perf = nullptr;
  music::Loader* loader = nullptr;
  music::AudioPath* path = nullptr;
  std::vector<music::Segment*> segments;
  double clock = 0.0;     // seconds rendered
  double playedAt = 0.0;  // clock at the last Play
};

// The RMS of a sine is its amplitude over the square root of two, here about 0.354 for amplitude
// 0.5.
const double kSineRms = 0.5 / std::sqrt(2.0);

TEST_F(Engine, WavPlaysOnceWithStartAlmostEndAndEnd) {
  music::Segment* s = Load(SineWav(kRate, 1, 0.5, 440.0, 0.5));
  // Also shows that rendering with nothing played leaves the event unset.
  EXPECT_EQ(RmsBetween(Render(0.1), 0, 0.1), 0.0);  // silence before play
  EXPECT_FALSE(event->Wait(0));

  Play(s);
  EXPECT_EQ(perf->IsPlaying(s), music::kOk);
  std::vector<Timed> notes;
  const std::vector<float> out = Render(0.7, &notes);
  // The window stops 10 ms short of the end and the silent one starts 10 ms after it, so the edge
  // itself falls in neither.
  EXPECT_NEAR(RmsBetween(out, 0.0, 0.49), kSineRms, 0.01);
  EXPECT_EQ(RmsBetween(out, 0.51, 0.7), 0.0);
  EXPECT_TRUE(event->Wait(0));
  EXPECT_FALSE(event->Wait(0));  // auto-reset
  ASSERT_EQ(Options(notes), (std::vector<NotificationOption>{music::NotifySegmentStart, music::NotifySegmentAlmostEnd,
                                                             music::NotifySegmentEnd}));
  // The almost-end notice comes a quarter of a second before the end, at 0.25 s for this sound.
  EXPECT_NEAR(notes[1].seconds, 0.5 - 0.25, 0.011);
  EXPECT_NEAR(notes[2].seconds, 0.5, 0.011);
  EXPECT_EQ(perf->IsPlaying(s), music::kFalse);
}

TEST_F(Engine, RepeatsPlayAgainAndInfiniteLoopsUntilStopped) {
  music::Segment* s = Load(SineWav(kRate, 2, 0.2, 300.0, 0.5));
  // Two repeats make three plays, 3 x 0.2 = 0.6 s in all, with one loop notification per repeat
  // and a single end.
  s->SetRepeats(2);
  Play(s);
  std::vector<Timed> notes;
  std::vector<float> out = Render(0.8, &notes);
  EXPECT_NEAR(RmsBetween(out, 0.0, 0.59), kSineRms, 0.01);
  EXPECT_EQ(RmsBetween(out, 0.61, 0.8), 0.0);
  EXPECT_EQ(Options(notes), (std::vector<NotificationOption>{music::NotifySegmentStart, music::NotifySegmentLoop,
                                                             music::NotifySegmentLoop, music::NotifySegmentAlmostEnd,
                                                             music::NotifySegmentEnd}));

  s->SetRepeats(music::RepeatInfinite);
  Play(s);
  notes.clear();
  out = Render(2.0, &notes);
  EXPECT_NEAR(RmsBetween(out, 1.8, 2.0), kSineRms, 0.01);  // ten lengths on
  // A sound that loops without end has no known end, so the notice before it must not appear.
  for (const Timed& t : notes) EXPECT_NE(t.option, music::NotifySegmentAlmostEnd);
  EXPECT_EQ(perf->StopEx(s, 0, 0), music::kOk);
  notes.clear();
  out = Render(0.1, &notes);
  EXPECT_EQ(Rms(out), 0.0);
  // Stopping gives an abort and no end, so code that waits for the end alone would miss a stopped
  // sound.
  EXPECT_EQ(Options(notes), std::vector<NotificationOption>{music::NotifySegmentAbort});
}

TEST_F(Engine, PrimaryReplacesPrimaryAndSecondariesLayer) {
  music::Segment* a = Load(SineWav(kRate, 1, 1.0, 440.0, 0.25));
  music::Segment* b = Load(SineWav(kRate, 1, 1.0, 440.0, 0.25));
  Play(a, false);
  Render(0.1);
  std::vector<Timed> notes;
  Play(b, false);
  // The replaced play is gone as soon as the new one is accepted, before anything is rendered; its
  // abort is delivered with the next render.
  EXPECT_EQ(perf->InstanceCount(a), 0u);
  Render(0.05, &notes);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0].option, music::NotifySegmentAbort);
  // Clears the primary play so that it adds nothing to the level measured next.
  perf->Stop(nullptr, 0, 0);

  Play(a);
  Play(a);
  EXPECT_EQ(perf->InstanceCount(a), 2u);
  const std::vector<float> out = Render(0.5);
  EXPECT_NEAR(RmsBetween(out, 0.0, 0.5), 2 * 0.25 / std::sqrt(2.0), 0.01);  // in phase: twice the level
}

TEST_F(Engine, PathVolumeIsInHundredthsOfADecibel) {
  music::Segment* s = Load(SineWav(kRate, 1, 0.3, 440.0, 0.5));
  for (std::int32_t level : {0, -600, -2500, 300}) {
    SCOPED_TRACE(level);
    path->SetVolume(level, 0);
    Play(s);
    const std::vector<float> out = Render(0.3);
    // Dividing by 2000 turns hundredths of a decibel into a power of ten for amplitude: -600 gives
    // 10^-0.3, about 0.5. Levels above 0 count as 0, so 300 sounds the same as full volume.
    const double expected = kSineRms * std::pow(10.0, std::min(level, 0) / 2000.0);
    EXPECT_NEAR(RmsBetween(out, 0.01, 0.29), expected, expected * 0.02);
  }
  // A ramp from 0 to -2000 over a second is half way (-10 dB) after half a second.
  path->SetVolume(0, 0);
  s->SetRepeats(music::RepeatInfinite);
  Play(s);
  path->SetVolume(-2000, 1000);
  const std::vector<float> out = Render(1.5);
  // The ramp is linear in decibels, not in amplitude: half way the factor is 10^-0.5 = 0.316,
  // where a linear fade would give 0.55.
  EXPECT_NEAR(RmsBetween(out, 0.49, 0.51), kSineRms * std::pow(10.0, -0.5), 0.01);
  EXPECT_NEAR(RmsBetween(out, 1.2, 1.5), kSineRms * 0.1, 0.005);
  EXPECT_EQ(path->Volume(), -2000);
}

TEST_F(Engine, ResamplesOtherRatesAndBitDepths) {
  struct Case {
    std::uint32_t rate;
    std::uint16_t bits;
  };
  for (const Case c : {Case{22050, 16}, Case{11025, 8}, Case{44100, 16}, Case{96000, 16}}) {
    SCOPED_TRACE(c.rate);
    Bytes data;
    const auto frames = std::uint32_t(c.rate * 0.5);
    for (std::uint32_t i = 0; i < frames; ++i) {
      const double v = 0.5 * std::sin(2.0 * M_PI * 440.0 * i / c.rate);
      // Eight-bit WAV samples are unsigned around 128, while 16-bit ones are signed around 0;
      // mixing them up would add a large constant offset.
      if (c.bits == 8)
        data.push_back(std::uint8_t(std::lround(128 + 127 * v)));
      else
        Put16(data, std::uint16_t(std::int16_t(std::lround(32767 * v))));
    }
    music::Segment* s = Load(Wav({1, 1, c.rate, c.bits}, data));
    Play(s);
    const std::vector<float> out = Render(0.6);
    EXPECT_NEAR(RmsBetween(out, 0.0, 0.49), kSineRms, 0.015);
    EXPECT_EQ(RmsBetween(out, 0.501, 0.6), 0.0);
    int crossings = 0;
    // Steps by two to stay on the left side. 440 Hz for half a second is 220 cycles with two sign
    // changes each, so 440 crossings; a wrong resampling step would change the count.
    for (std::size_t i = 2; i < std::size_t(0.5 * kRate) * 2; i += 2)
      if ((out[i - 2] < 0) != (out[i] < 0)) ++crossings;
    EXPECT_NEAR(crossings, 440, 3);  // two per cycle over half a second
  }
}

TEST_F(Engine, ResamplingLeavesNoImagesAndKeepsTheStart) {
  // A 1 kHz tone at 22050 Hz: everything above the source's band is an image.
  const std::vector<float> tone = [&] {
    Play(Load(SineWav(22050, 1, 1.0, 1000.0, 0.5)));
    return Render(1.0);
  }();
  const double toneEnergy = BandEnergy(tone, 2, kRate, 900.0, 1100.0);
  // The source band ends at 22050 / 2 = 11025 Hz, so the range from 11000 Hz up to half the mix
  // rate holds what the filter failed to remove.
  const double images = BandEnergy(tone, 2, kRate, 11000.0, kRate / 2.0);
  ASSERT_GT(toneEnergy, 0.0);
  EXPECT_LT(10.0 * std::log10(images / toneEnergy), -90.0);

  // One loud frame first: the filter adds no delay, so it sounds on the first frame
  // of the play and peaks within half a source frame of it; at the mix's own rate
  // every sample comes through unchanged.
  for (const std::uint32_t rate : {8000u, 11025u, 22050u, 44100u, kRate}) {
    SCOPED_TRACE(rate);
    Bytes data;
    Put16(data, 0x4000);
    // A quiet pattern of 0 to 600 follows the loud frame of 16384, so the peak search cannot take
    // a later frame for it. The sound lasts a tenth of a second at every rate.
    for (int i = 1; i < int(rate / 10); ++i) Put16(data, std::uint16_t(std::int16_t(i % 7 * 100)));
    Play(Load(Wav({1, 1, rate, 16}, data)));
    const std::vector<float> out = Render(0.05);  // a manual render starts with the sounds played before it
    std::size_t peak = 0;
    for (std::size_t i = 0; i < out.size(); i += 2)
      if (std::fabs(out[i]) > std::fabs(out[peak])) peak = i;
    EXPECT_GT(out[0], 0.4f);
    // Half a source frame in mix frames: at 8000 Hz this is 0.5 x 48000 / 8000 = 3 frames, and at
    // 48000 Hz it is 0.5, so the peak must be on frame 0.
    EXPECT_LE(double(peak / 2), 0.5 * kRate / rate);
    if (rate == kRate) {
      for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(out[i * 2], float(i == 0 ? 0x4000 : i % 7 * 100) / 32768.0f);
    }
    // With the 0.05 s above this passes the 0.1 s length, so the next rate starts in silence.
    Render(0.1);  // past its end
  }
}

TEST_F(Engine, SegmentNotDownloadedKeepsItsTimeSilently) {
  music::Segment* s = Load(SineWav(kRate, 1, 0.3, 440.0, 0.5), false);
  Play(s);
  std::vector<Timed> notes;
  // Exact silence, yet start, almost-end and end still arrive, so a caller that waits for the end
  // does not hang on a sound without data.
  EXPECT_EQ(Rms(Render(0.5, &notes)), 0.0);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[2].option, music::NotifySegmentEnd);
  EXPECT_NEAR(notes[2].seconds, 0.3, 0.011);
}

TEST_F(Engine, FullMixNeverPassesFullScale) {
  music::Segment* s = Load(SineWav(kRate, 2, 0.5, 220.0, 1.0));
  // Ten full-scale sines in phase would add up to 10.0. The output has to stay within 1.0 and
  // still be loud, so muting the mix would not pass either.
  for (int i = 0; i < 10; ++i) Play(s);
  const std::vector<float> out = Render(0.5);
  EXPECT_LE(Peak(out), 1.0f);
  EXPECT_GT(Rms(out), 0.5);
}

TEST_F(Engine, ZeroLengthSoundEndsAtOnceEvenWhenLooped) {
  music::Segment* s = Load(Wav({1, 1, 8000, 16}, {}));
  // A zero-length loop never moves forward in time, so the engine must end it in spite of the
  // repeat count or it would go round for ever within one render.
  s->SetRepeats(music::RepeatInfinite);
  Play(s);
  std::vector<Timed> notes;
  Render(0.05, &notes);
  EXPECT_EQ(Options(notes).back(), music::NotifySegmentEnd);
  EXPECT_EQ(perf->InstanceCount(nullptr), 0u);
}

// MIDI needs a SoundFont on the machine. The tests that listen to a tune skip themselves without
// one.
bool HaveSoundFont() { return *music::CurrentSoundFont() != '\0'; }

TEST_F(Engine, MidiTuneSoundsForItsLengthAndFollowsTheMasterTempo) {
  if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  music::Segment* s = Load(Tune(4));  // four quarters at 120 bpm: 2 s
  ASSERT_EQ(s->MarkStandardMidi(), music::kOk);
  EXPECT_DOUBLE_EQ(s->LengthSeconds(), 2.0);
  Play(s);
  std::vector<Timed> notes;
  // Renders well past the 2 s length because released notes ring on after the tune has ended,
  // while the end notification still comes at 2 s.
  std::vector<float> out = Render(5.0, &notes);
  EXPECT_GT(RmsBetween(out, 0.05, 1.9), 0.01);
  EXPECT_LT(RmsBetween(out, 4.5, 5.0), 1e-4);  // the last note has died away
  ASSERT_EQ(Options(notes).back(), music::NotifySegmentEnd);
  EXPECT_NEAR(notes.back().seconds, 2.0, 0.011);

  // With its tempo track off the tune follows the master tempo: 240 bpm halves it.
  s->DisableTempoTrack();
  // Eight beats' worth of speed-up is not needed: doubling 120 to 240 bpm plays the same four
  // quarters in 1 s. This works only with the tempo track off, as the file's own tempo would rule
  // otherwise.
  perf->SetMasterTempo(240.0);
  Play(s);
  notes.clear();
  out = Render(1.5, &notes);
  EXPECT_GT(RmsBetween(out, 0.05, 0.9), 0.01);
  ASSERT_EQ(Options(notes).back(), music::NotifySegmentEnd);
  EXPECT_NEAR(notes.back().seconds, 1.0, 0.011);
}

TEST_F(Engine, MidiLoopsAndStops) {
  if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  music::Segment* s = Load(Tune(1));  // 0.5 s
  s->SetRepeats(music::RepeatInfinite);
  Play(s, false);
  std::vector<float> out = Render(2.0);
  // The window from 1.6 to 1.9 s lies in the fourth pass of the 0.5 s tune.
  EXPECT_GT(RmsBetween(out, 1.6, 1.9), 0.01);  // still sounding after three lengths
  perf->StopEx(s, 0, 0);
  // Gives the stopped notes a short time to fade before the silence is measured.
  Render(0.05);
  out = Render(0.2);
  EXPECT_LT(Rms(out), 1e-4);
}

// Holds the SoundFont load until the test opens the gate, noting the thread it ran on.
struct LoadGate {
  // Guards open and loadedOn, which the loading thread and the test both touch.
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::thread::id loadedOn;
};
// Global because the hook is a plain function and has nothing else to reach the gate through.
LoadGate gate;

void HeldLoad() {
  // The wait gives up the mutex, so another thread can open the gate meanwhile. It ends after two
  // seconds at the latest, so a broken test fails and does not hang.
  std::unique_lock<std::mutex> lock(gate.mutex);
  gate.loadedOn = std::this_thread::get_id();
  gate.changed.wait_for(lock, std::chrono::seconds(2), [] { return gate.open; });
}

TEST_F(Engine, SoundFontLoadsOnItsOwnThreadAndTheFirstTuneWaitsForIt) {
  if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  // SetUp has already opened a performance without the hook, so that one is closed and a new one
  // opened once the hook is in place. The gate is shared between tests and has to be shut again
  // first.
  Close();
  gate.open = false;
  music::SetSynthLoadHook(HeldLoad);
  Open(music::OutputMode::Manual);
  music::Segment* s = Load(Tune(2));
  std::thread opener([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.open = true;
    gate.changed.notify_all();
  });
  // With manual output the play blocks until the SoundFont is ready, which happens only after the
  // opener has run.
  Play(s);
  bool openedBeforePlay;
  {
    // Read right after Play returns. Had Play not waited, the opener would still be in its 50 ms
    // sleep and this would be false.
    std::lock_guard<std::mutex> lock(gate.mutex);
    openedBeforePlay = gate.open;
  }
  opener.join();
  music::SetSynthLoadHook(nullptr);
  EXPECT_NE(gate.loadedOn, std::this_thread::get_id());
  EXPECT_TRUE(openedBeforePlay);
  EXPECT_GT(RmsBetween(Render(1.0), 0.05, 0.9), 0.01);
}

// With a clock (or a device) the play does not wait: the tune stays silent and does not
// start until the SoundFont has loaded, then plays to its end.
TEST_F(Engine, OnAClockTheFirstTuneStartsOnceTheSoundFontHasLoaded) {
  if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  Close();
  gate.open = false;
  music::SetSynthLoadHook(HeldLoad);
  Open(music::OutputMode::Clock);
  music::Segment* s = Load(Tune(1));  // 0.5 s
  Play(s);
  bool openedBeforePlay;
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    openedBeforePlay = gate.open;
  }
  EXPECT_FALSE(openedBeforePlay);
  // The play counts as running although nothing has started, so IsPlaying alone does not mean that
  // sound is coming out.
  EXPECT_EQ(perf->IsPlaying(s), music::kOk);
  EXPECT_FALSE(event->Wait(300));  // nothing starts while the SoundFont loads
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.open = true;
    gate.changed.notify_all();
  }
  std::vector<NotificationOption> seen;
  // Real time passes here, so the loop waits up to 100 times 100 ms, far more than the half-second
  // tune needs, and stops at the end notification.
  for (int i = 0; i < 100 && (seen.empty() || seen.back() != music::NotifySegmentEnd); ++i) {
    if (!event->Wait(100)) continue;
    music::Notification note;
    // The event resets itself after one wait and may stand for several notifications, so the queue
    // is emptied each time.
    while (perf->GetNotification(&note) == music::kOk) {
      seen.push_back(note.option);
      if (note.segment) note.segment->Release();
    }
  }
  music::SetSynthLoadHook(nullptr);
  EXPECT_EQ(seen, (std::vector<NotificationOption>{music::NotifySegmentStart, music::NotifySegmentAlmostEnd,
                                                   music::NotifySegmentEnd}));
  EXPECT_EQ(perf->IsPlaying(s), music::kFalse);
}

// Holds the next conversion until the test opens the gate, noting where it ran and
// whether it has left the hook.
struct ConversionGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool holdNext = false;
  bool entered = false;
  bool open = false;
  bool left = false;
  std::thread::id ranOn;

  // Shuts the gate for one conversion to come and forgets the last one. Call it before the
  // download that should be held.
  void Arm() {
    std::lock_guard<std::mutex> lock(mutex);
    holdNext = true;
    entered = open = left = false;
  }
  // Returns false if no conversion reached the hook within two seconds, so callers can fail early.
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(2), [this] { return entered; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
  // Takes the flag by reference so that it is read after the mutex is held. Passed by value, it
  // would be copied before the lock and race with the worker.
  bool Is(const bool& flag) {
    std::lock_guard<std::mutex> lock(mutex);
    return flag;
  }
};
ConversionGate conversion;

void HeldConversion() {
  std::unique_lock<std::mutex> lock(conversion.mutex);
  // One conversion is held for each Arm. Clearing holdNext lets later conversions straight through
  // while the first is still waiting.
  if (!conversion.holdNext) return;
  conversion.holdNext = false;
  conversion.entered = true;
  conversion.ranOn = std::this_thread::get_id();
  conversion.changed.notify_all();
  conversion.changed.wait_for(lock, std::chrono::seconds(2), [] { return conversion.open; });
  // Set under the lock after the wait, so a test can tell whether the held conversion is still
  // inside the hook. It is also set when the two seconds run out.
  conversion.left = true;
}

// A sound with a loud first frame and a pattern after it, and what it must mix to.
Bytes Marked(std::uint32_t rate) {
  // Lasts a tenth of a second at the given rate. The loud first frame shows a shifted start, and
  // the repeating pattern shows lost or doubled frames.
  Bytes data;
  Put16(data, 0x4000);
  for (int i = 1; i < int(rate / 10); ++i) Put16(data, std::uint16_t(std::int16_t(i % 7 * 100)));
  return Wav({1, 1, rate, 16}, data);
}
// Builds the expected mix with the engine's own reader and converter. Tests that use it check that
// the right sound reaches the mix unchanged, not how good the conversion is.
std::vector<float> Converted(const Bytes& file, std::uint32_t rate) {
  music::PcmData pcm;
  std::string why;
  EXPECT_TRUE(music::ReadWav(file.data(), file.size(), &pcm, &why));
  const auto wave = music::ConvertWave(pcm, rate);
  std::vector<float> stereo(std::size_t(wave->frames) * 2);
  for (std::size_t i = 0; i < wave->frames; ++i)
    for (std::size_t side = 0; side < 2; ++side)
      stereo[2 * i + side] = wave->samples[i * wave->channels + (wave->channels == 1 ? 0 : side)];
  return stereo;
}

// The mix holds the converted sound sample for sample from its first frame, then silence.
void ExpectMixOf(const std::vector<float>& out, const std::vector<float>& sound) {
  // The buffer must hold the whole sound, or a cut-off end would go unnoticed. The comparison
  // after it is exact, with no tolerance, so volume and mixing must leave the samples untouched.
  ASSERT_LE(sound.size(), out.size());
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i < sound.size() ? sound[i] : 0.0f) << i;
}

// Runs each test with the first conversion held at the gate.
class Conversion : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    // The gate is armed and the hook set before the first download, so that download's conversion
    // is sure to meet them.
    conversion.Arm();
    music::SetConversionHook(HeldConversion);
  }
  void TearDown() override {
    // Opens the gate before the engine is taken down, so a worker still held by a failed test can
    // finish.
    conversion.Open();
    music::SetConversionHook(nullptr);
    Engine::TearDown();
  }
  // Opens the gate a little after now, from another thread.
  std::thread OpenSoon() {
    return std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      conversion.Open();
    });
  }
};

TEST_F(Conversion, DownloadReturnsAtOnceAndThePlayWaitsForTheSound) {
  const Bytes file = Marked(22050);
  music::Segment* s = Load(file);
  ASSERT_TRUE(conversion.WaitEntered());  // converting, on a thread of its own
  EXPECT_NE(conversion.ranOn, std::this_thread::get_id());
  std::thread opener = OpenSoon();
  // The sound is needed now, so this blocks until the opener lets the conversion go. The flag read
  // next would be false if the play had gone ahead without it.
  Play(s);
  const bool openedBeforePlay = conversion.Is(conversion.open);
  opener.join();
  EXPECT_TRUE(openedBeforePlay);
  ExpectMixOf(Render(0.12), Converted(file, kRate));
}

TEST_F(Conversion, UnloadReleaseAndOtherRatesDoNotWaitForARunningConversion) {
  const Bytes file = Marked(11025);
  music::Segment* s = Load(file);
  ASSERT_TRUE(conversion.WaitEntered());
  // Unloading gives up the first download while its conversion is held. The second download
  // converts afresh and passes the hook at once, because holdNext was already cleared.
  EXPECT_EQ(s->Unload(path), music::kOk);
  EXPECT_EQ(s->Download(path), music::kOk);  // again, at once
  Play(s);
  ExpectMixOf(Render(0.12), Converted(file, kRate));

  // A performance at another rate while the first conversion is still held.
  ManualMix other(44100);
  ASSERT_EQ(s->Download(other.path), music::kOk);
  ASSERT_EQ(other.perf->PlaySegmentEx(s, music::PlaySecondary, 0, other.path), music::kOk);
  // Twelve hundredths of a second at 44100 Hz: 4410 x 12 / 10 = 5292 frames of two floats.
  std::vector<float> out(2 * 4410 * 12 / 10);
  other.perf->Render(out.data(), std::uint32_t(out.size() / 2));
  ExpectMixOf(out, Converted(file, 44100));

  // The last reference goes while the held conversion still runs.
  perf->Stop(nullptr, 0, 0);
  Render(0.01);  // hands back the notifications' references
  // The test releases the segment itself on the next line, so the fixture must forget it or Close
  // would release it a second time.
  segments.clear();
  EXPECT_EQ(s->Release(), 0u);
  // Still false means that everything above ran while the first conversion was held. The gate lets
  // go by itself after two seconds, so the steps before this must take less time than that.
  EXPECT_FALSE(conversion.Is(conversion.left));  // none of it waited for the held one
  conversion.Open();
}

// The worker ends when it has nothing left to convert; a sound downloaded after that is
// converted on a worker again, not left for its play to make.
TEST_F(Conversion, ASoundDownloadedAfterTheWorkerEndedIsConvertedOffThePlayingThread) {
  const Bytes first = Marked(22050), second = Marked(11025);
  music::Segment* a = Load(first);
  ASSERT_TRUE(conversion.WaitEntered());
  conversion.Open();
  Play(a);
  ExpectMixOf(Render(0.12), Converted(first, kRate));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the worker has ended
  // Without arming again the second conversion would pass the hook unrecorded and WaitEntered
  // would report the first one.
  conversion.Arm();
  music::Segment* b = Load(second);
  ASSERT_TRUE(conversion.WaitEntered());
  EXPECT_NE(conversion.ranOn, std::this_thread::get_id());
  std::thread opener = OpenSoon();
  Play(b);
  opener.join();
  ExpectMixOf(Render(0.12), Converted(second, kRate));
}

TEST_F(Conversion, ProcessEndsCleanlyWhileAConversionRuns) {
  // Worker threads are running here, and this style starts the death test in a new process instead
  // of going on from a fork of this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child ends with code 2 if the conversion never started, which keeps that case apart from a
  // clean exit with 0. A worker that could not be joined would show as a hang or a crash.
  EXPECT_EXIT(
      {
        Load(Marked(22050));
        if (!conversion.WaitEntered()) std::_Exit(2);
        std::atexit([] { conversion.Open(); });  // runs before the workers are joined
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Samples behind another chunk, loaded from a file or from memory, and a file cut short
// in a frame: each plays exactly the samples the reader decodes.
TEST_F(Engine, WavPlaysItsOwnSamplesFromAFileOrFromMemory) {
  Bytes listed = Marked(22050);
  const Bytes list = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
  // Offset 36 lies behind the 12-byte RIFF header and the 24-byte format chunk, so the extra chunk
  // sits just before the samples and the reader has to step over it.
  listed.insert(listed.begin() + 36, list.begin(), list.end());
  // The RIFF size grows by the 12 bytes added. Changing its low byte is enough here: 36 + 4410 =
  // 4446 has the low byte 94, and 94 + 12 does not carry.
  listed[4] = std::uint8_t(listed[4] + list.size());
  // An odd number of bytes cuts through a frame: 4410 - 301 = 4109 bytes are 2054 whole frames and
  // one stray byte, which must not be played.
  const Bytes cut(listed.begin(), listed.end() - 301);
  struct Case {
    const char* name;
    const Bytes& file;
    bool fromFile;
  };
  for (const Case& c : {Case{"memory", listed, false}, Case{"file", listed, true}, Case{"cut, memory", cut, false},
                        Case{"cut, file", cut, true}}) {
    SCOPED_TRACE(c.name);
    music::Segment* s = nullptr;
    if (c.fromFile) {
      ASSERT_TRUE(WriteFile("listed.wav", c.file));
      loader->SetSearchDirectory(nullptr, false);
      ASSERT_EQ(loader->LoadObjectFromFile("listed.wav", &s), music::kOk);
      segments.push_back(s);
      s->Download(path);
    } else {
      s = Load(c.file);
    }
    Play(s);
    ExpectMixOf(Render(0.12), Converted(c.file, kRate));
  }
  std::filesystem::remove("listed.wav");
}

// A stereo sound keeps its sides; a mono one plays the same on both, each exactly as converted.
TEST_F(Engine, StereoSoundsKeepTheirSidesAndMonoOnesPlayOnBoth) {
  Bytes data;
  for (int i = 0; i < 2205; ++i) {
    // The sides follow different patterns, upward in steps of 300 and downward in steps of 700, so
    // swapped or merged sides cannot match the expected mix.
    Put16(data, std::uint16_t(std::int16_t(i % 9 * 300)));
    Put16(data, std::uint16_t(std::int16_t(-(i % 5) * 700)));
  }
  const Bytes stereo = Wav({1, 2, 22050, 16}, data);
  const Bytes mono = Marked(22050);
  for (const Bytes* file : {&stereo, &mono}) {
    SCOPED_TRACE(file == &stereo ? "stereo" : "mono");
    Play(Load(*file));
    const std::vector<float> out = Render(0.12);
    ExpectMixOf(out, Converted(*file, kRate));
    bool sidesDiffer = false;
    // Confirms that the check above had something to tell apart: the stereo mix must differ
    // between sides somewhere, the mono one nowhere.
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) sidesDiffer |= out[i] != out[i + 1];
    EXPECT_EQ(sidesDiffer, file == &stereo);
  }
}

TEST_F(Engine, WithoutSoundFontMidiIsSilentButTimed) {
  Close();
  music::SetSoundFontOverride("");
  Open(music::OutputMode::Manual);
  music::Segment* s = Load(Tune(2), false);
  // The download fails, but the segment can still be played and keeps its length, so two quarters
  // end after 1 s without a sound.
  EXPECT_LT(s->Download(path), 0);
  Play(s);
  std::vector<Timed> notes;
  EXPECT_EQ(Rms(Render(1.2, &notes)), 0.0);
  // Takes the override away before the assertions, so a failure there does not leave it set for
  // later tests.
  music::SetSoundFontOverride(nullptr);
  ASSERT_EQ(Options(notes).back(), music::NotifySegmentEnd);
  EXPECT_NEAR(notes.back().seconds, 1.0, 0.011);
}

TEST_F(Engine, RunsOnItsOwnWithADeviceOrAClock) {
  for (music::OutputMode mode : {music::OutputMode::Clock, music::OutputMode::Device}) {
    SCOPED_TRACE(int(mode));
    Close();
    Open(mode);
    // The buffer is checked before the mode: no buffer is an invalid argument, while a proper one
    // is an invalid call because this performance renders by itself.
    EXPECT_EQ(perf->Render(nullptr, 0), music::kInvalidArg);
    float buffer[2];
    EXPECT_EQ(perf->Render(buffer, 1), music::kInvalidCall);
    music::Segment* s = Load(SineWav(kRate, 1, 0.05, 440.0, 0.5));
    Play(s);
    bool ended = false;
    // At most 4 s of waiting for a sound of 0.05 s, which leaves room for a slow machine.
    for (int i = 0; i < 40 && !ended; ++i) {
      if (!event->Wait(100)) continue;
      music::Notification note;
      while (perf->GetNotification(&note) == music::kOk) {
        ended |= note.option == music::NotifySegmentEnd;
        if (note.segment) note.segment->Release();
      }
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(perf->IsPlaying(s), music::kFalse);
  }
}

TEST(Loader, FindsFilesByWindowsNamesAndRefusesBadOnes) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("music_loader_" + std::to_string(::getpid()));
  fs::create_directories(dir / "Wav");
  // The names on disk differ in case from the ones asked for below, so a hit requires matching
  // without regard to case as well as turning backslashes round.
  ASSERT_TRUE(WriteFile((dir / "Wav" / "Bleep.WAV").string(), SineWav(8000, 1, 0.1, 440, 0.5)));
  ASSERT_TRUE(WriteFile((dir / "Wav" / "tune.mid").string(), Tune(1)));
  ASSERT_TRUE(WriteFile((dir / "Wav" / "junk.wav").string(), Bytes(100, 7)));
  const Bytes whole = SineWav(8000, 1, 0.1, 440, 0.5);
  // The whole file has 800 frames of two bytes. Taking off 400 bytes leaves 600 frames, and 600 /
  // 8000 = 0.075 s is the length expected further down.
  ASSERT_TRUE(WriteFile((dir / "Wav" / "cut.wav").string(), Bytes(whole.begin(), whole.end() - 400)));
  fs::create_directories(dir / "Wav" / "folder.wav");
  music::Loader* loader = nullptr;
  music::CreateLoader(&loader);
  loader->SetSearchDirectory(dir.c_str(), false);
  struct Case {
    const char* name;
    music::Result result;
  };
  // A folder with a sound's name and a path that goes on below a file both count as not found. Bad
  // data is kept for a file that exists but cannot be read as a sound.
  for (const Case c : {Case{"wav\\bleep.wav", music::kOk}, Case{"WAV\\TUNE.MID", music::kOk},
                       Case{"wav\\missing.wav", music::kNotFound}, Case{"wav\\junk.wav", music::kBadData},
                       Case{"wav\\folder.wav", music::kNotFound}, Case{"wav\\bleep.wav\\x", music::kNotFound}}) {
    SCOPED_TRACE(c.name);
    music::Segment* s = nullptr;
    EXPECT_EQ(loader->LoadObjectFromFile(c.name, &s), c.result);
    EXPECT_EQ(s != nullptr, c.result == music::kOk);
    if (s) s->Release();
  }

  // A file cut short plays what it holds, and says so on the debug output.
  static std::string* debug;
  std::string lines;
  debug = &lines;
  // The sink takes a plain function, so the lambda cannot capture and reaches the string through
  // the static pointer. The sink is removed again as soon as the load is done, while the string
  // still exists.
  os::SetDebugSink([](const char* text) { *debug += text; });
  music::Segment* cut = nullptr;
  EXPECT_EQ(loader->LoadObjectFromFile("wav\\cut.wav", &cut), music::kOk);
  os::SetDebugSink(nullptr);
  ASSERT_NE(cut, nullptr);
  EXPECT_DOUBLE_EQ(cut->LengthSeconds(), 0.075);
  EXPECT_NE(lines.find("cut.wav"), std::string::npos) << lines;
  cut->Release();
  loader->Release();
  fs::remove_all(dir);
}

}  // namespace

namespace {

TEST(SoundFontSearch, FollowsTheDocumentedOrder) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("music_sf_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string own = (dir / "own.sf2").string(), sdlA = (dir / "a.sf2").string(),
                    sdlB = (dir / "b.sf2").string(), missing = (dir / "missing.sf2").string();
  // Just these two files are created. The other two names stand for entries that cannot be read
  // and have to be passed over.
  ASSERT_TRUE(WriteFile(own, {1}));
  ASSERT_TRUE(WriteFile(sdlB, {1}));
  struct Case {
    const char* name;
    const char* own;  // null: unset
    const char* sdl;
    std::string expected;
  };
  // Uses both separators, a colon and a semicolon, so the search must split at either. The first
  // entry does not exist, which makes the second one the expected answer.
  const std::string sdlList = missing + ":" + sdlB + ";" + sdlA;
  const Case cases[] = {
      {"own variable first", own.c_str(), sdlB.c_str(), own},
      {"unreadable own variable is passed over", missing.c_str(), sdlList.c_str(), sdlB},
      {"first readable entry of the SDL list", nullptr, sdlList.c_str(), sdlB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets or removes the variable explicitly, so neither the case before it nor the
    // user's environment decides the result.
    if (c.own)
      setenv("QUARVEND_SOUNDFONT", c.own, 1);
    else
      unsetenv("QUARVEND_SOUNDFONT");
    setenv("SDL_SOUNDFONTS", c.sdl, 1);
    EXPECT_EQ(music::SearchSoundFont(), c.expected);
  }
  unsetenv("QUARVEND_SOUNDFONT");
  unsetenv("SDL_SOUNDFONTS");
  fs::remove_all(dir);
}

}  // namespace
