#include "audio/event_sounds.h"

char LoopSoundFiles[LoopSoundSlotCount][LoopSoundFileNameLength] = {};
music::Segment* LoopSoundSegments[LoopSoundSlotCount] = {};
music::AudioPath* LoopSoundPaths[LoopSoundSlotCount] = {};
music::Loader* LoopSoundLoader = nullptr;
music::Performance* LoopSoundPerformance = nullptr;
std::int32_t LoopSoundLevel = 0;
std::int32_t CurrentLoopMusic = 0;

void StartLoopSoundPlayer() {}
void LoadLoopSounds() {}
void LoadLoopSound(const char*, std::int32_t) {}
void PlayLoopSample(std::int32_t, std::uint8_t) {}
void PlayLoopTrack(std::int32_t) {}
void StopLoopSlot(std::int32_t) {}
void RampLoopSlotVolume(std::int32_t) {}
void SetLoopSoundVolume(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void StartLoopMusic(std::int32_t) {}
void RampLoopMusic() {}
void StopLoopMusic() {}
bool IsCurrentLoopMusic(std::int32_t) { return true; }
void PlayGameEventSound(std::int32_t) {}
void ShutdownLoopSoundPlayer() {}
