/*
 * Plays, stops and loads the game's ten sound slots from generated files, then checks the mixed
 * samples, the playing flags, the instance counts and the messages that reach the screen. Time
 * passes by rendering: Run takes samples from AudioPerformance in small pieces and calls
 * PollAudioEvents after each, and those polls deliver end and abort notifications. Audio objects,
 * options, callbacks and the current folder are global to the process, so the fixture sets them
 * before a case and takes the audio down afterwards. Order matters: enter the scratch folder,
 * write the files, set the manual output config, then call StartAudio and LoadSounds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/screens.h"
#include "audio/audio_manager.h"
#include "game/options.h"
#include "music/sound_fixtures.h"
#include "platform/music/music.h"
#include "platform/os/os.h"

using namespace fixtures;

namespace {

constexpr std::uint32_t kRate = 48000;

std::vector<std::pair<std::int32_t, std::uint32_t>> ScreenMessages;
std::string DebugText;
void CaptureDebug(const char* text) { DebugText += text; }
// The callback receives just the message number; the notification type is in the global
// MessageParam, so it is copied during the call, before a later message can replace it.
void CaptureScreenInput(std::int32_t message) { ScreenMessages.push_back({message, MessageParam}); }

// CTest runs the cases of this program in parallel from one folder: each case works in
// a folder of its own.
class ScratchFolder {
 public:
  // Needs a running test, since current_test_info() is null outside one. The absolute home path is
  // kept so that the destructor can go back whatever the current folder is by then.
  ScratchFolder() : home_(std::filesystem::current_path()) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir = home_ / (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  ~ScratchFolder() { std::filesystem::current_path(home_); }

 private:
  std::filesystem::path home_;
};

// Files of the ten slots: effects of distinct lengths and three short tunes.
void WriteSoundFiles() {
  std::filesystem::create_directories("wav");
  // Paired by index with the names below. The tests' run times depend on these values: Run(0.35)
  // outlasts the 0.3 s thrust, while Run(0.5) ends inside the 0.8 s crash.
  const double lengths[7] = {0.3, 0.5, 0.6, 0.8, 0.3, 0.3, 0.4};
  const char* wavs[7] = {"bleep", "backg", "boing", "crash", "tdown", "thrust", "thrustb"};
  for (int i = 0; i < 7; ++i)
    ASSERT_TRUE(WriteFile(std::string("wav/") + wavs[i] + ".wav", SineWav(22050, 1, lengths[i], 330.0 + 40 * i, 0.5)));
  ASSERT_TRUE(WriteFile("wav/vdctitle.mid", Tune(2)));   // 1 s at 120 bpm
  ASSERT_TRUE(WriteFile("wav/qvstart.mid", Tune(4)));    // 2 s
  ASSERT_TRUE(WriteFile("wav/qvsucc.mid", Tune(1)));     // 0.5 s
}

// The search resumes one character after the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The folder member is built before SetUp and destroyed after TearDown, so sound files are
// written, loaded and shut down while the scratch folder is current.
class AudioManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownAudio();  // the program's own start before main, when linked in
    WriteSoundFiles();
    music::SetDefaultAudioConfig({music::OutputMode::Manual, kRate});
    Options.musicOn = 1;
    Options.soundOn = 1;
    Options.volume = 100;
    // The list is a global, so messages from an earlier case in the same process would otherwise
    // be compared here.
    ScreenMessages.clear();
    ScreenInputCallback = CaptureScreenInput;
    StartAudio();
    LoadSounds();
  }

  void TearDown() override {
    ShutdownAudio();
    ScreenInputCallback = nullptr;
    music::SetDefaultAudioConfig({});
  }

  // Mixes like the running game: a poll of the notification event after each piece.
  std::vector<float> Run(double seconds) {
    // 480 frames, or 10 ms: a flag cleared by a notification therefore changes at a 10 ms step,
    // not at the exact end of the sound.
    const std::uint32_t piece = kRate / 100;
    const auto frames = std::uint32_t(seconds * kRate);
    // Two floats per frame, which is why offsets into the result are written as frames * 2.
    std::vector<float> out(std::size_t(frames) * 2);
    for (std::uint32_t done = 0; done < frames; done += piece) {
      // The last piece is cut to the frames left, so Render never writes past the buffer.
      AudioPerformance->Render(out.data() + std::size_t(done) * 2, std::min(piece, frames - done));
      PollAudioEvents();
    }
    return out;
  }

  // Counts the copies of a slot's segment, where IsSoundPlaying gives just 0 or 1.
  // AudioPerformance must exist.
  static std::uint32_t Instances(SoundSlot slot) { return AudioPerformance->InstanceCount(SoundSegments[slot]); }

  ScratchFolder folder;
};

TEST_F(AudioManager, LoadsTheTenSoundsAtStartUp) {
  for (int slot = 0; slot < SoundSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    ASSERT_NE(SoundSegments[slot], nullptr);
    // Relies on the order of SoundSlot: the wave slots come first, and SoundTitleMusic begins the
    // tunes.
    EXPECT_EQ(SoundSegments[slot]->Kind(), slot >= SoundTitleMusic ? music::SegmentKind::Midi : music::SegmentKind::Wave);
    EXPECT_EQ(FindSegmentSlot(SoundSegments[slot]), slot);
  }
  // SoundSlotCount is the answer for "in no slot", so it must not be used as an index.
  EXPECT_EQ(FindSegmentSlot(nullptr), SoundSlotCount);
  EXPECT_EQ(Rms(Run(0.1)), 0.0);  // nothing plays by itself
}

TEST_F(AudioManager, OptionsGateMusicAndEffects) {
  struct Case {
    const char* name;
    std::int32_t musicOn, soundOn;
    bool primary;
    SoundSlot slot;
    bool plays;
  };
  // PlayMusicSegment follows musicOn whatever the slot holds. PlaySoundSegment follows soundOn for
  // an effect but musicOn for a tune.
  const Case cases[] = {
      {"background as music, music off", 0, 1, true, SoundBackground, false},
      {"bleep as effect, music off", 0, 1, false, SoundBleep, true},
      {"bleep as effect, sound off", 1, 0, false, SoundBleep, false},
      {"background as music, sound off", 1, 0, true, SoundBackground, true},
      {"tune as secondary, sound off", 1, 0, false, SoundStartMusic, true},
      {"tune as secondary, music off", 0, 1, false, SoundStartMusic, false},
      {"tune as music, music off", 0, 1, true, SoundTitleMusic, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options.musicOn = c.musicOn;
    Options.soundOn = c.soundOn;
    if (c.primary)
      PlayMusicSegment(c.slot, 1);
    else
      PlaySoundSegment(c.slot, 0);
    EXPECT_EQ(IsSoundPlaying(c.slot), c.plays ? 1 : 0);
    EXPECT_EQ(Instances(c.slot), c.plays ? 1u : 0u);
    // Slots recur in the table: bleep plays in the second case and must be quiet in the third,
    // with no rendering between them to end it.
    StopSoundSegment(c.slot);
  }
}

TEST_F(AudioManager, RestartFlagDecidesWhetherAPlayingSlotStartsAgain) {
  PlaySoundSegment(SoundThrust, 0);
  PlaySoundSegment(SoundThrust, 0);
  EXPECT_EQ(Instances(SoundThrust), 1u);
  // With the restart argument set, a second copy is layered over the first instead of replacing
  // it.
  PlaySoundSegment(SoundThrust, 1);
  EXPECT_EQ(Instances(SoundThrust), 2u);
  // The flag stays up until one instance has ended.
  Run(0.35);
  EXPECT_EQ(IsSoundPlaying(SoundThrust), 0);
  EXPECT_EQ(Instances(SoundThrust), 0u);
}

TEST_F(AudioManager, PrimaryPlaysAgainOnlyAfterItsEndOrAStop) {
  PlayMusicSegment(SoundBoing, 0);
  Run(0.1);
  PlayMusicSegment(SoundBoing, 0);  // flag set: ignored, the first goes on
  EXPECT_EQ(Instances(SoundBoing), 1u);
  const std::vector<float> tail = Run(0.6);
  // Covers 0.1 s to 0.5 s of the 0.6 s sound, showing that the ignored call did not silence it.
  EXPECT_GT(Rms(tail, 0, std::size_t(0.4 * kRate) * 2), 0.1);
  EXPECT_EQ(IsSoundPlaying(SoundBoing), 0);  // cleared by the end notification
  PlayMusicSegment(SoundBoing, 0);
  EXPECT_EQ(Instances(SoundBoing), 1u);
  // The stop clears the flag and the instance at once, without a poll, so the play that follows is
  // accepted and the count is 1, not 2.
  EXPECT_TRUE(StopSoundSegment(SoundBoing));
  EXPECT_EQ(IsSoundPlaying(SoundBoing), 0);
  PlayMusicSegment(SoundBoing, 0);
  EXPECT_EQ(Instances(SoundBoing), 1u);
}

TEST_F(AudioManager, LoopedBackgroundOutlastsItsLengthUntilStopped) {
  PlayMusicSegment(SoundBackground, 1);
  std::vector<float> out = Run(2.0);  // four lengths
  // Looks at the last 0.2 s alone; a single pass would have ended at 0.5 s.
  EXPECT_GT(Rms(out, std::size_t(1.8 * kRate) * 2), 0.3);
  EXPECT_EQ(IsSoundPlaying(SoundBackground), 1);
  EXPECT_TRUE(StopSoundSegment(SoundBackground));
  out = Run(0.1);
  EXPECT_EQ(Rms(out), 0.0);
  EXPECT_EQ(IsSoundPlaying(SoundBackground), 0);
}

TEST_F(AudioManager, StopAndQueriesRefuseSlotsOutOfRange) {
  for (SoundSlot slot : {SoundSlotCount, static_cast<SoundSlot>(-1), static_cast<SoundSlot>(99)}) {
    EXPECT_FALSE(StopSoundSegment(slot));
    EXPECT_EQ(IsSoundPlaying(slot), 0);
    PlaySoundSegment(slot, 1);
    PlayMusicSegment(slot, 1);
    UnloadSoundSegment(slot);
  }
  // The play calls return nothing to check, so this shows that none of them started a null
  // segment.
  EXPECT_EQ(AudioPerformance->InstanceCount(nullptr), 0u);
}

TEST_F(AudioManager, VolumeOptionSetsThePathLevel) {
  struct Case {
    std::int32_t volume, level;
  };
  // The setting is clamped to 0..100 and the level is (setting - 100) * 25: 33 gives -67 * 25 =
  // -1675, and 150 counts as 100 and gives 0.
  for (const Case c : {Case{100, 0}, Case{50, -1250}, Case{0, -2500}, Case{150, 0}, Case{-5, -2500},
                       Case{33, -1675}, Case{101, 0}, Case{-1, -2500}, Case{99, -25}, Case{1, -2475}}) {
    SCOPED_TRACE(c.volume);
    EXPECT_TRUE(SetAudioVolume(0, c.volume));
    EXPECT_EQ(SoundAudioPath->Volume(), c.level);
  }
  // Louder at a higher setting: each play applies the option.
  double rms[2];
  const std::int32_t volumes[2] = {50, 100};
  for (int i = 0; i < 2; ++i) {
    Options.volume = volumes[i];
    PlaySoundSegment(SoundCrash, 0);
    rms[i] = Rms(Run(0.5));
    // The crash lasts 0.8 s, so it is still playing after 0.5 s. Without the stop, the second play
    // would be ignored because its restart argument is 0.
    StopSoundSegment(SoundCrash);
  }
  // Levels are hundredths of a decibel: -1250 is -12.5 dB, an amplitude ratio of about 0.237.
  EXPECT_NEAR(rms[0] / rms[1], std::pow(10.0, -1250 / 2000.0), 0.01);
  Options.volume = 0;
  ApplyVolumeOption();
  EXPECT_EQ(SoundAudioPath->Volume(), -2500);
}

TEST_F(AudioManager, EndAlmostEndAndAbortReachTheScreen) {
  PlaySoundSegment(SoundBleep, 0);
  Run(0.4);
  EXPECT_EQ(ScreenMessages, (std::vector<std::pair<std::int32_t, std::uint32_t>>{
                                {ScreenMessageAudioNotify, music::NotifySegmentAlmostEnd},
                                {ScreenMessageAudioNotify, music::NotifySegmentEnd}}));
  ScreenMessages.clear();
  PlaySoundSegment(SoundCrash, 0);
  Run(0.05);
  StopSoundSegment(SoundCrash);
  // The abort is delivered by a poll, so the stop alone would leave the list empty.
  Run(0.05);
  EXPECT_EQ(ScreenMessages, (std::vector<std::pair<std::int32_t, std::uint32_t>>{
                                {ScreenMessageAudioNotify, music::NotifySegmentAbort}}));
  EXPECT_FALSE(PollAudioEvents());  // nothing new

  // Stopped behind the manager's back: only the abort tells it the slot is quiet.
  PlaySoundSegment(SoundCrash, 0);
  Run(0.05);
  // Without this check the last one could pass for a sound that never started.
  ASSERT_EQ(IsSoundPlaying(SoundCrash), 1);
  AudioPerformance->StopEx(SoundSegments[SoundCrash], 0, 0);
  Run(0.05);
  EXPECT_EQ(IsSoundPlaying(SoundCrash), 0);
}

TEST_F(AudioManager, NotificationOfASegmentInNoSlotReachesTheScreenAndClearsNoFlag) {
  music::Segment* other = nullptr;
  const Bytes file = SineWav(kRate, 1, 0.1, 500.0, 0.5);
  ASSERT_EQ(AudioLoader->LoadObjectFromMemory(file.data(), file.size(), &other), music::kOk);
  PlayMusicSegment(SoundBackground, 1);
  AudioPerformance->PlaySegmentEx(other, music::PlaySecondary, 0, SoundAudioPath);
  // The looping background sends no end messages, so both messages counted next come from the 0.1
  // s segment.
  Run(0.2);
  EXPECT_EQ(ScreenMessages.size(), 2u);  // its almost-end and end
  for (const auto& m : ScreenMessages) EXPECT_EQ(m.first, ScreenMessageAudioNotify);
  EXPECT_EQ(IsSoundPlaying(SoundBackground), 1);
  // The loader handed this reference to the test, and no slot holds the segment, so the test gives
  // it back.
  other->Release();
}

TEST_F(AudioManager, TunesSoundWhileTheyPlay) {
  if (!*music::CurrentSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  PlayMusicSegment(SoundStartMusic, 0);
  std::vector<float> out = Run(2.2);
  EXPECT_GT(Rms(out, 0, std::size_t(1.9 * kRate) * 2), 0.01);
  EXPECT_EQ(IsSoundPlaying(SoundStartMusic), 0);  // 2 s tune ended
  // Layered over the music line, a tune keeps the fixed tempo of 100 beats a minute.
  PlaySoundSegment(SoundSuccessMusic, 0);         // one quarter: 0.6 s at 100 bpm
  // Lies between the two possible ends: at 120 bpm the quarter would be over after 0.5 s, at 100
  // bpm it lasts 0.6 s.
  Run(0.55);
  EXPECT_EQ(IsSoundPlaying(SoundSuccessMusic), 1);
  Run(0.1);
  EXPECT_EQ(IsSoundPlaying(SoundSuccessMusic), 0);
}

TEST_F(AudioManager, EverySlotAtOnceStaysWithinFullScale) {
  PlayMusicSegment(SoundBackground, 1);
  for (int slot = 0; slot < SoundSlotCount; ++slot)
    for (int copies = 0; copies < 3; ++copies) PlaySoundSegment(static_cast<SoundSlot>(slot), 1);
  const std::vector<float> out = Run(1.0);
  EXPECT_LE(Peak(out), 1.0f);
  // Rules out meeting the peak limit by falling silent.
  EXPECT_GT(Rms(out), 0.3);
}

TEST_F(AudioManager, ShutdownLeavesEveryCallHarmless) {
  PlayMusicSegment(SoundBackground, 1);
  ShutdownAudio();
  EXPECT_EQ(AudioPerformance, nullptr);
  EXPECT_EQ(AudioLoader, nullptr);
  EXPECT_EQ(SoundAudioPath, nullptr);
  for (int slot = 0; slot < SoundSlotCount; ++slot) EXPECT_EQ(SoundSegments[slot], nullptr);
  PlayMusicSegment(SoundBackground, 1);
  PlaySoundSegment(SoundBleep, 1);
  EXPECT_FALSE(StopSoundSegment(SoundBleep));
  EXPECT_FALSE(PollAudioEvents());
  // Succeeds even without an audio path, unlike LoadSounds below.
  EXPECT_TRUE(SetAudioVolume(0, 50));
  EXPECT_FALSE(LoadSounds());
  // A repeated shutdown must do no harm; TearDown adds another.
  ShutdownAudio();
}

// Uses no fixture, because the files have to be damaged before LoadSounds reads them.
TEST(AudioManagerFiles, BrokenOrMissingFilesLeaveTheirSlotSilent) {
  ScratchFolder folder;
  WriteSoundFiles();
  const Bytes goodWav = SineWav(22050, 1, 0.3, 440.0, 0.5);
  Bytes adpcm = goodWav;
  // In a plain WAV header this is the low byte of the format tag, where 1 means PCM.
  adpcm[20] = 2;
  Bytes absurd = goodWav;
  // These are the low three bytes of the little-endian format chunk length, which becomes
  // 0x00FFFFFF, or 16777215 bytes.
  absurd[16] = absurd[17] = absurd[18] = 0xFF;  // the format chunk, not data: a long data chunk is read
  const Bytes goodMidi = Tune(2);
  // Thirty bytes end inside the format chunk, which runs to byte 36, so no sample data is left.
  ASSERT_TRUE(WriteFile("wav/bleep.wav", Bytes(goodWav.begin(), goodWav.begin() + 30)));  // truncated
  ASSERT_TRUE(WriteFile("wav/boing.wav", adpcm));                                        // unsupported encoding
  ASSERT_TRUE(WriteFile("wav/crash.wav", absurd));                                       // absurd format size
  ASSERT_TRUE(WriteFile("wav/tdown.wav", Bytes(500, 0x55)));                             // not a sound at all
  ASSERT_TRUE(WriteFile("wav/vdctitle.mid", Bytes(goodMidi.begin(), goodMidi.end() - 8)));
  std::filesystem::remove("wav/qvsucc.mid");
  const SoundSlot broken[] = {SoundBleep, SoundBoing, SoundCrash, SoundTouchdown, SoundTitleMusic, SoundSuccessMusic};
  ShutdownAudio();

  music::SetDefaultAudioConfig({music::OutputMode::Manual, kRate});
  Options.musicOn = Options.soundOn = 1;
  Options.volume = 100;
  DebugText.clear();
  // The sink is in place just for the start and the load, so DebugText holds nothing from the
  // plays below.
  os::SetDebugSink(CaptureDebug);
  StartAudio();
  LoadSounds();
  os::SetDebugSink(nullptr);
  // One line for the missing file; broken ones also get the reason from the loader.
  EXPECT_EQ(Count(DebugText, "Unable to load wav\\qvsucc.mid\n"), 1);
  // One mention in total means that the loader adds no reason of its own for a missing file.
  EXPECT_EQ(Count(DebugText, "qvsucc"), 1);
  for (const char* name : {"bleep.wav", "boing.wav", "crash.wav", "tdown.wav", "vdctitle.mid"})
    EXPECT_EQ(Count(DebugText, std::string("Unable to load wav\\") + name + "\n"), 1) << name;
  // Matches thrust.wav and thrustb.wav alike, so neither intact file may be reported.
  EXPECT_EQ(Count(DebugText, "thrust"), 0);
  for (SoundSlot slot : broken) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(SoundSegments[slot], nullptr);
    PlaySoundSegment(slot, 1);
    PlayMusicSegment(slot, 0);
    EXPECT_EQ(IsSoundPlaying(slot), 0);
  }
  EXPECT_EQ(AudioPerformance->InstanceCount(nullptr), 0u);
  EXPECT_NE(SoundSegments[SoundThrust], nullptr);  // the others still load
  ShutdownAudio();
  music::SetDefaultAudioConfig({});
}

TEST(AudioManagerFiles, WithoutStartAudioNothingHappens) {
  // Undoes a start made before main, so the calls below meet audio that is not running.
  ShutdownAudio();
  PlayMusicSegment(SoundBackground, 1);
  PlaySoundSegment(SoundBleep, 1);
  EXPECT_FALSE(StopSoundSegment(SoundBleep));
  EXPECT_FALSE(PollAudioEvents());
  EXPECT_FALSE(LoadSounds());
  ShutdownAudio();
}

}  // namespace
