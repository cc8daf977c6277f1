#include "audio/audio_manager.h"

char SoundFiles[SoundSlotCount][SoundFileNameLength] = {
    "wav\\bleep.wav",   "wav\\backg.wav",   "wav\\boing.wav",    "wav\\crash.wav",
    "wav\\tdown.wav",   "wav\\thrust.wav",  "wav\\thrustb.wav",  "wav\\vdctitle.mid",
    "wav\\qvstart.mid", "wav\\qvsucc.mid",
};

music::Segment* SoundSegments[SoundSlotCount] = {};
std::uint8_t SoundPlaying[SoundSlotCount] = {};
music::Loader* AudioLoader = nullptr;
music::Performance* AudioPerformance = nullptr;
music::AudioPath* SoundAudioPath = nullptr;
music::Event* AudioNotifyEvent = nullptr;
std::int32_t MusicTempo = 100;

bool StartAudio() { return true; }
bool LoadSounds() { return true; }
void PlayMusicSegment(SoundSlot, std::uint8_t) {}
void PlaySoundSegment(SoundSlot, std::uint8_t) {}
bool StopSoundSegment(SoundSlot) { return false; }
std::uint8_t IsSoundPlaying(SoundSlot) { return 0; }
bool SetAudioVolume(std::int32_t, std::int32_t) { return true; }
void ApplyVolumeOption() {}
void OverrideMusicTempo(SoundSlot) {}
bool PollAudioEvents() { return false; }
void HandleAudioNotifications() {}
SoundSlot FindSegmentSlot(const music::Segment*) { return SoundSlotCount; }
void UnloadSoundSegment(SoundSlot) {}
void ShutdownAudio() {}
