// The event sound player: a second, small player with its own loader and
// performance, two sample slots each on its own audio path, a looping music line
// and a table of game events. Nothing in the game plays through it.
#pragma once

#include <cstdint>

namespace music {
class Loader;
class Performance;
class Segment;
class AudioPath;
}  // namespace music

constexpr int LoopSoundSlotCount = 2;
constexpr int LoopSoundFileNameLength = 40;

extern char LoopSoundFiles[LoopSoundSlotCount][LoopSoundFileNameLength];
extern music::Segment* LoopSoundSegments[LoopSoundSlotCount];
extern music::AudioPath* LoopSoundPaths[LoopSoundSlotCount];
extern music::Loader* LoopSoundLoader;
extern music::Performance* LoopSoundPerformance;
// Volume of both paths in hundredths of a decibel.
extern std::int32_t LoopSoundLevel;
// Slot last started by StartLoopMusic, 0 when none.
extern std::int32_t CurrentLoopMusic;

void StartLoopSoundPlayer();
void LoadLoopSounds();
void LoadLoopSound(const char* fileName, std::int32_t slot);
void PlayLoopSample(std::int32_t slot, std::uint8_t onlyWhenIdle);
void PlayLoopTrack(std::int32_t slot);
void StopLoopSlot(std::int32_t slot);
void RampLoopSlotVolume(std::int32_t slot);
void SetLoopSoundVolume(std::int32_t ignored, std::int32_t low, std::int32_t high, std::int32_t value);
void StartLoopMusic(std::int32_t slot);
void RampLoopMusic();
void StopLoopMusic();
bool IsCurrentLoopMusic(std::int32_t slot);
void PlayGameEventSound(std::int32_t event);
void ShutdownLoopSoundPlayer();
