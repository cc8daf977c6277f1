// A recording stand-in for the audio manager's performance, segments and path: what the
// program plays, stops and sets the volume to, in order, without any sound.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/audio_manager.h"
#include "platform/music/music.h"
#include "platform/os/os.h"

namespace soundrec {

// One entry per PlaySegmentEx or StopEx call, in call order. The defaulted == compares all four
// fields, so a test can hold Sounds against a list built with Played and Stopped.
struct SoundEvent {
  enum Kind { Play, Stop } kind;
  std::int32_t slot;
  bool secondary;
  bool looped;
  bool operator==(const SoundEvent&) const = default;
};

inline std::vector<SoundEvent> Sounds;

class FakeSegment final : public music::Segment {
 public:
  // The count is constant because these objects are inline globals: a Release from the program
  // must not destroy them, and the same segments serve again after the next install.
  std::uint32_t AddRef() override { return 1; }
  std::uint32_t Release() override { return 1; }
  music::SegmentKind Kind() const override { return music::SegmentKind::Wave; }
  music::Result SetRepeats(std::uint32_t r) override {
    // Kept so that PlaySegmentEx can tell a looped play from a single one.
    repeats = r;
    return music::kOk;
  }
  music::Result MarkStandardMidi() override { return music::kOk; }
  music::Result DisableTempoTrack() override { return music::kOk; }
  music::Result Download(music::AudioPath*) override { return music::kOk; }
  music::Result Unload(music::AudioPath*) override { return music::kOk; }
  double LengthSeconds() const override { return 1.0; }
  std::uint32_t repeats = 0;
};

inline FakeSegment FakeSegments[SoundSlotCount];

// Finds the slot by address, not by content, so it works only for elements of FakeSegments; a null
// or foreign pointer gives -1.
inline std::int32_t SlotOf(const music::Segment* s) {
  for (int i = 0; i < SoundSlotCount; ++i)
    if (s == &FakeSegments[i]) return i;
  return -1;
}

class FakePerformance final : public music::Performance {
 public:
  std::uint32_t AddRef() override { return 1; }
  std::uint32_t Release() override { return 1; }
  music::Result AddNotificationType(music::NotificationType) override { return music::kOk; }
  music::Result SetNotificationHandle(music::Event*, std::int64_t) override { return music::kOk; }
  music::Result InitAudio(const music::AudioConfig*, music::PathType, std::uint32_t,
                          std::uint32_t) override {
    return music::kOk;
  }
  music::Result CreateStandardAudioPath(music::PathType, std::uint32_t, bool,
                                        music::AudioPath**) override {
    // Fails and leaves the output pointer unwritten; the path in use is the one
    // InstallSoundRecorder sets directly.
    return os::kFail;
  }
  music::Result PlaySegmentEx(music::Segment* s, std::uint32_t flags, std::int64_t,
                              music::AudioPath*) override {
    const std::int32_t slot = SlotOf(s);
    // Looping is no flag of this call: it is read from the segment's repeat count at this moment,
    // so SetRepeats has to come before the play to be recorded as looped.
    Sounds.push_back({SoundEvent::Play, slot, (flags & music::PlaySecondary) != 0,
                      FakeSegments[slot].repeats == music::RepeatInfinite});
    return music::kOk;
  }
  music::Result StopEx(music::Segment* s, std::int64_t, std::uint32_t) override {
    // A stop has no secondary or looped state; both stay false so that the entry equals what
    // Stopped builds.
    Sounds.push_back({SoundEvent::Stop, SlotOf(s), false, false});
    return music::kOk;
  }
  // Leaves no entry in Sounds; stops are recorded through StopEx alone.
  music::Result Stop(music::Segment*, std::int64_t, std::uint32_t) override { return music::kOk; }
  music::Result IsPlaying(const music::Segment*) override { return music::kFalse; }
  std::uint32_t InstanceCount(const music::Segment*) override { return 0; }
  music::Result SetMasterTempo(double) override { return music::kOk; }
  music::Result GetNotification(music::Notification*) override { return music::kFalse; }
  music::Result CloseDown() override { return music::kOk; }
  std::uint32_t SampleRate() const override { return 48000; }
  music::Result Render(float*, std::uint32_t) override { return music::kOk; }
};

inline FakePerformance FakeAudio;

class FakeAudioPath final : public music::AudioPath {
 public:
  std::uint32_t AddRef() override { return 1; }
  std::uint32_t Release() override { return 1; }
  music::Result SetVolume(std::int32_t level, std::uint32_t) override {
    volume = level;
    return music::kOk;
  }
  std::int32_t Volume() const override { return volume; }
  std::int32_t volume = 0;
};

inline FakeAudioPath FakePath;

// The defaults describe a one-shot effect: Played(3) equals the entry for slot 3 played as a
// secondary without infinite repeats.
inline SoundEvent Played(std::int32_t slot, bool secondary = true, bool looped = false) {
  return {SoundEvent::Play, slot, secondary, looped};
}
inline SoundEvent Stopped(std::int32_t slot) { return {SoundEvent::Stop, slot, false, false}; }

inline int CountPlays(std::int32_t slot) {
  int n = 0;
  // The comparison adds 1 or 0, since && binds tighter than +=; stops of the same slot do not
  // count.
  for (const SoundEvent& e : Sounds) n += e.kind == SoundEvent::Play && e.slot == slot;
  return n;
}

// Forgets what was played, also the manager's playing flags (no end notices arrive here).
inline void ClearSounds() {
  Sounds.clear();
  for (std::uint8_t& playing : SoundPlaying) playing = 0;
}

// Puts the recorder in place of the running audio manager.
inline void InstallSoundRecorder() {
  // Comes before the globals are overwritten, while the manager's own pointers are still in them.
  ShutdownAudio();
  for (int i = 0; i < SoundSlotCount; ++i) {
    SoundSegments[i] = &FakeSegments[i];
    SoundPlaying[i] = 0;
  }
  AudioPerformance = &FakeAudio;
  SoundAudioPath = &FakePath;
  // The path outlives a single test, so a volume set by an earlier one is cleared here, as are the
  // recorded events.
  FakePath.volume = 0;
  Sounds.clear();
}

// Gives the program its own audio manager back, started again as at program start.
inline void RemoveSoundRecorder() {
  // Makes the call harmless without a recorder in place, for example a second time in a row: a
  // running real manager is then not started again.
  if (AudioPerformance != &FakeAudio) return;
  // The fakes are taken out before StartAudio and LoadSounds run, so that neither finds a pointer
  // to a static recorder object in the slots.
  for (int i = 0; i < SoundSlotCount; ++i) {
    SoundSegments[i] = nullptr;
    SoundPlaying[i] = 0;
  }
  AudioPerformance = nullptr;
  SoundAudioPath = nullptr;
  StartAudio();
  LoadSounds();
}

}  // namespace soundrec
