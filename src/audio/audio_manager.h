// The game's audio manager: ten fixed sounds (seven WAV effects, three MIDI tunes)
// loaded once at start-up, played as the primary segment (the music line) or as
// secondary segments layered over it, all on one audio path whose volume follows
// the volume option. End notifications are polled by the run loop and handed to the
// current screen as ScreenMessageAudioNotify.
#pragma once

#include <cstdint>

namespace music {
class Loader;
class Performance;
class Segment;
class AudioPath;
class Event;
}  // namespace music

enum SoundSlot : std::int32_t {
  SoundBleep = 0,
  SoundBackground = 1,
  SoundBoing = 2,
  SoundCrash = 3,
  SoundTouchdown = 4,
  SoundThrust = 5,
  SoundBottomThrust = 6,
  SoundTitleMusic = 7,
  SoundStartMusic = 8,
  SoundSuccessMusic = 9,
  SoundSlotCount = 10,  // also "no slot"
};

constexpr int SoundFileNameLength = 260;

// File names relative to the current directory; an empty entry is not loaded.
extern char SoundFiles[SoundSlotCount][SoundFileNameLength];

extern music::Segment* SoundSegments[SoundSlotCount];
// Started and not yet known to have ended, per slot.
extern std::uint8_t SoundPlaying[SoundSlotCount];

extern music::Loader* AudioLoader;
extern music::Performance* AudioPerformance;
extern music::AudioPath* SoundAudioPath;
extern music::Event* AudioNotifyEvent;

// Beats per minute of tunes played as secondary segments.
extern std::int32_t MusicTempo;

bool StartAudio();
bool LoadSounds();
void PlayMusicSegment(SoundSlot slot, std::uint8_t loop);
void PlaySoundSegment(SoundSlot slot, std::uint8_t restart);
bool StopSoundSegment(SoundSlot slot);
std::uint8_t IsSoundPlaying(SoundSlot slot);
bool SetAudioVolume(std::int32_t ignored, std::int32_t volume);
void ApplyVolumeOption();
void OverrideMusicTempo(SoundSlot slot);
bool PollAudioEvents();
void HandleAudioNotifications();
SoundSlot FindSegmentSlot(const music::Segment* segment);
void UnloadSoundSegment(SoundSlot slot);
void ShutdownAudio();
