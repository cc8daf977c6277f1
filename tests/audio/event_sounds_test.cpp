/*
 * Checks the two-slot loop sound player: a mono sample in slot 0 and a stereo track in slot 1 are
 * loaded from files, then played, faded and counted. The fixture fills the global file names
 * before LoadLoopSounds, and afterwards clears the names and the level and restores the options.
 * Output is manual, so time passes only in Run. Random choices are tested by seeding the generator
 * and comparing its next value after the calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/util.h"
#include "audio/event_sounds.h"
#include "game/options.h"
#include "music/sound_fixtures.h"
#include "platform/music/music.h"
#include "platform/os/os.h"

using namespace fixtures;

namespace {

constexpr std::uint32_t kRate = 48000;

class EventSounds : public ::testing::Test {
 protected:
  // Moves to a folder named after the running test before SetUp writes files there under relative
  // names.
  EventSounds() : home_(std::filesystem::current_path()) {
    const std::filesystem::path dir =
        home_ / (std::string("EventSounds.") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  ~EventSounds() override { std::filesystem::current_path(home_); }

  void SetUp() override {
    std::filesystem::create_directories("loops");
    ASSERT_TRUE(WriteFile("loops/sample.wav", SineWav(kRate, 1, 0.2, 440.0, 0.5)));
    ASSERT_TRUE(WriteFile("loops/track.wav", SineWav(kRate, 2, 0.3, 220.0, 0.5)));
    std::strcpy(LoopSoundFiles[0], "loops\\sample.wav");
    std::strcpy(LoopSoundFiles[1], "loops\\track.wav");
    music::SetDefaultAudioConfig({music::OutputMode::Manual, kRate});
    Options.musicOn = Options.soundOn = Options.extraSoundsOn = 1;
    StartLoopSoundPlayer();
    LoadLoopSounds();
  }

  void TearDown() override {
    ShutdownLoopSoundPlayer();
    // Cleared because MissingFileLeavesTheSlotEmpty counts on blank names when it runs in the same
    // process.
    LoopSoundFiles[0][0] = LoopSoundFiles[1][0] = 0;
    music::SetDefaultAudioConfig({});
    LoopSoundLevel = 0;
    Options = options_;
  }

  std::vector<float> Run(double seconds) {
    std::vector<float> out(std::size_t(seconds * kRate) * 2);
    LoopSoundPerformance->Render(out.data(), std::uint32_t(out.size() / 2));
    return out;
  }

  static std::uint32_t Instances(int slot) { return LoopSoundPerformance->InstanceCount(LoopSoundSegments[slot]); }

  std::filesystem::path home_;
  // Copied while the fixture is built, before SetUp changes Options, so TearDown can put the
  // earlier settings back.
  const OptionsBlock options_ = Options;
};

TEST_F(EventSounds, EachSlotHasItsOwnPath) {
  for (int slot = 0; slot < LoopSoundSlotCount; ++slot) {
    EXPECT_NE(LoopSoundSegments[slot], nullptr);
    EXPECT_NE(LoopSoundPaths[slot], nullptr);
  }
  EXPECT_NE(LoopSoundPaths[0], LoopSoundPaths[1]);
}

TEST_F(EventSounds, VolumeLevelFromARange) {
  struct Case {
    std::int32_t low, high, value, level;
  };
  // Levels are hundredths of a decibel with -3333 at the bottom; half way is -5000 / 3 = -1666,
  // cut towards zero. The range 5..5 has no width and 1000000 lies far beyond its range, yet both
  // must end at full volume.
  for (const Case c : {Case{0, 100, 100, 0}, Case{0, 100, 0, -3333}, Case{0, 100, 50, -1666}, Case{20, 120, 100, 0},
                       Case{5, 5, 3, 0}, Case{0, 1, 1000000, 0}}) {
    SCOPED_TRACE(c.value);
    SetLoopSoundVolume(0, c.low, c.high, c.value);
    if (c.level < 0) {
      EXPECT_EQ(LoopSoundLevel, c.level);
      EXPECT_EQ(LoopSoundPaths[0]->Volume(), c.level);
      EXPECT_EQ(LoopSoundPaths[1]->Volume(), c.level);
    } else {
      // The stored level may lie above 0 in these cases; it is the path's volume that has to read
      // 0.
      EXPECT_GE(LoopSoundLevel, 0);
      EXPECT_EQ(LoopSoundPaths[1]->Volume(), 0);  // the path keeps to full volume
    }
  }
}

TEST_F(EventSounds, LoopMusicRunsUntilStoppedAndIsTracked) {
  StartLoopMusic(1);
  EXPECT_EQ(CurrentLoopMusic, 1);
  EXPECT_TRUE(IsCurrentLoopMusic(1));
  EXPECT_FALSE(IsCurrentLoopMusic(0));
  std::vector<float> out = Run(1.0);  // more than three lengths
  EXPECT_GT(Rms(out, std::size_t(0.9 * kRate) * 2), 0.3);
  StopLoopMusic();
  EXPECT_EQ(CurrentLoopMusic, 0);
  EXPECT_EQ(Instances(1), 0u);

  Options.musicOn = 0;
  StartLoopMusic(1);
  EXPECT_EQ(CurrentLoopMusic, 0);
  EXPECT_EQ(Instances(1), 0u);
  EXPECT_TRUE(IsCurrentLoopMusic(7));  // music off: any slot counts as current
}

TEST_F(EventSounds, RampFadesTheTrackOverThreeSeconds) {
  StartLoopMusic(1);
  const double start = Rms(Run(0.3));
  // Sets the level that the ramp heads for.
  LoopSoundLevel = -3000;
  RampLoopMusic();
  // The track stops counting as current at once, although it goes on sounding through the fade and
  // after it.
  EXPECT_EQ(CurrentLoopMusic, 0);
  const std::vector<float> out = Run(3.2);
  // A window of 20 ms around 1.5 s, short enough for the level to stay nearly constant. A ramp
  // that is even in decibels stands at -1500 there, an amplitude of about 0.178; at -3000 it is
  // about 0.032.
  const double middle = Rms(out, std::size_t(1.49 * kRate) * 2, std::size_t(1.51 * kRate) * 2);
  const double end = Rms(out, std::size_t(3.05 * kRate) * 2);
  EXPECT_NEAR(middle / start, std::pow(10.0, -1500 / 2000.0), 0.02);
  EXPECT_NEAR(end / start, std::pow(10.0, -3000 / 2000.0), 0.01);
}

TEST_F(EventSounds, SamplesPlayOnlyWhenIdleAndOnlyFromHeldSlots) {
  // With 1 as the second argument a slot that is already playing is left alone; with 0 a further
  // instance starts beside it.
  PlayLoopSample(0, 1);
  PlayLoopSample(0, 1);
  EXPECT_EQ(Instances(0), 1u);
  PlayLoopSample(0, 0);
  EXPECT_EQ(Instances(0), 2u);
  // A null segment stops everything, so the count below starts from zero.
  LoopSoundPerformance->Stop(nullptr, 0, 0);
  for (int slot : {2, 21, 24, -1}) PlayLoopSample(slot, 1);
  for (int event = 0; event <= 14; ++event) PlayGameEventSound(event);
  EXPECT_LE(LoopSoundPerformance->InstanceCount(nullptr), 2u);  // only slots 0 and 1 exist

  LoopSoundPerformance->Stop(nullptr, 0, 0);
  Options.soundOn = Options.extraSoundsOn = 0;
  for (int event = 0; event <= 14; ++event) PlayGameEventSound(event);
  EXPECT_EQ(LoopSoundPerformance->InstanceCount(nullptr), 0u);
}

// Which option gates an event. Event 1 draws its sample from 0..3, so with a seed whose
// first draw is 0 or 1 it plays a held slot; events 10 and 11 play only samples the player
// does not hold, so what shows is the draw each makes (event 12 makes none).
std::int32_t RandomAfter(std::uint32_t seed, int draws) {
  // Reseeds the shared generator, so a caller has to seed it again before the calls it wants to
  // test.
  os::SeedRandom(seed);
  for (int i = 0; i < draws; ++i) os::NextRandom();
  return os::NextRandom();
}

TEST_F(EventSounds, SoundOptionGatesEventOneAndTenToTwelve) {
  std::uint32_t seed = 1;
  for (;; ++seed) {
    os::SeedRandom(seed);
    if (RandomBelow(4) < 2) break;
  }
  // Seeding again repeats the draw that ended the search and so tells which slot event 1 will
  // play.
  os::SeedRandom(seed);
  const std::int32_t sample = RandomBelow(4);

  struct Case {
    std::uint8_t soundOn, extraSoundsOn;
    int draws;
  };
  // With sound on, events 1, 10 and 11 draw once each, which makes three; with only the extra
  // sounds on, nothing is drawn.
  for (const Case c : {Case{1, 0, 3}, Case{0, 1, 0}}) {
    SCOPED_TRACE(int(c.soundOn));
    const std::int32_t next = RandomAfter(seed, c.draws);
    LoopSoundPerformance->Stop(nullptr, 0, 0);
    Options.soundOn = c.soundOn;
    Options.extraSoundsOn = c.extraSoundsOn;
    os::SeedRandom(seed);
    PlayGameEventSound(1);
    EXPECT_EQ(Instances(sample), c.draws > 0 ? 1u : 0u);
    for (int event = 10; event <= 12; ++event) PlayGameEventSound(event);
    // Equal values show that the generator moved on by exactly the expected number of draws.
    EXPECT_EQ(os::NextRandom(), next);
  }
  Options.soundOn = Options.extraSoundsOn = 1;
}

TEST(EventSoundsFiles, MissingFileLeavesTheSlotEmpty) {
  music::SetDefaultAudioConfig({music::OutputMode::Manual, kRate});
  StartLoopSoundPlayer();
  LoadLoopSounds();  // nothing fills the names: both fail
  for (int slot = 0; slot < LoopSoundSlotCount; ++slot) {
    EXPECT_EQ(LoopSoundSegments[slot], nullptr);
    EXPECT_EQ(LoopSoundPaths[slot], nullptr);
    // An empty slot has neither segment nor path, so each of these calls has to cope with both
    // being null.
    PlayLoopTrack(slot);
    RampLoopSlotVolume(slot);
    StopLoopSlot(slot);
  }
  EXPECT_EQ(LoopSoundPerformance->InstanceCount(nullptr), 0u);
  ShutdownLoopSoundPlayer();
  EXPECT_EQ(LoopSoundPerformance, nullptr);
  PlayGameEventSound(1);
  StartLoopMusic(1);
  music::SetDefaultAudioConfig({});
}

}  // namespace
