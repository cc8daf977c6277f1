/*
 * Keeps a segment and an audio path per slot and plays both samples and looping tracks through one
 * performance. StartLoopSoundPlayer comes first, then LoadLoopSounds; without a loader and a
 * performance the load, play, stop and volume calls return at once. Game events go through
 * PlayGameEventSound, which checks the options and picks a sample number for PlayLoopSample. The
 * music calls share CurrentLoopMusic, and LoopSoundLevel holds the volume for tracks started
 * later.
 */
#include "audio/event_sounds.h"

#include "app/options_record.h"
#include "app/util.h"
#include "platform/music/music.h"

char LoopSoundFiles[LoopSoundSlotCount][LoopSoundFileNameLength] = {};
music::Segment* LoopSoundSegments[LoopSoundSlotCount] = {};
music::AudioPath* LoopSoundPaths[LoopSoundSlotCount] = {};
music::Loader* LoopSoundLoader = nullptr;
music::Performance* LoopSoundPerformance = nullptr;
std::int32_t LoopSoundLevel = 0;
std::int32_t CurrentLoopMusic = 0;

namespace {

constexpr std::uint32_t kPlayerChannels = 16;
constexpr std::uint32_t kRampMilliseconds = 3000;

bool PlayerReady() { return LoopSoundLoader && LoopSoundPerformance; }

// The event table names sample slots 0..24, but the player holds two: any other
// slot plays nothing.
bool HoldsSlot(std::int32_t slot) { return slot >= 0 && slot < LoopSoundSlotCount; }

// Both ends are included: RandomIn(4, 6) adds RandomBelow(3), which is 0..2, and gives 4..6.
std::int32_t RandomIn(std::int32_t low, std::int32_t high) { return low + RandomBelow(high - low + 1); }

}  // namespace

void StartLoopSoundPlayer() {
  for (int slot = 0; slot < LoopSoundSlotCount; ++slot) {
    LoopSoundSegments[slot] = nullptr;
    LoopSoundPaths[slot] = nullptr;
  }
  music::CreateLoader(&LoopSoundLoader);
  music::CreatePerformance(&LoopSoundPerformance);
  if (LoopSoundPerformance)
    LoopSoundPerformance->InitAudio(nullptr, music::PathSharedStereoPlusReverb, kPlayerChannels, music::AudioAll);
  if (LoopSoundLoader) LoopSoundLoader->SetSearchDirectory(nullptr, false);
}

void LoadLoopSounds() {
  if (!PlayerReady()) return;
  for (int slot = 0; slot < LoopSoundSlotCount; ++slot) LoadLoopSound(LoopSoundFiles[slot], slot);
}

void LoadLoopSound(const char* fileName, std::int32_t slot) {
  if (!PlayerReady() || !HoldsSlot(slot)) return;
  music::Segment* segment = nullptr;
  // A failed load returns before the slot is touched, so after a fresh start it stays null and the
  // play calls skip it.
  if (LoopSoundLoader->LoadObjectFromFile(fileName, &segment) < 0 || !segment) {
    WriteDebugMessage("WAV not loaded");
    return;
  }
  LoopSoundSegments[slot] = segment;
  // A path for each slot lets RampLoopSlotVolume change one slot without the other. The segment is
  // downloaded to the same path it is later played on.
  LoopSoundPerformance->CreateStandardAudioPath(music::PathDynamicStereo, 1, true, &LoopSoundPaths[slot]);
  segment->Download(LoopSoundPaths[slot]);
}

void PlayLoopSample(std::int32_t slot, std::uint8_t onlyWhenIdle) {
  if (!PlayerReady() || !HoldsSlot(slot) || !LoopSoundSegments[slot]) return;
  // With onlyWhenIdle 0 this test is skipped, and a new instance starts over one still sounding.
  if (onlyWhenIdle && LoopSoundPerformance->IsPlaying(LoopSoundSegments[slot]) == music::kOk) return;
  LoopSoundPerformance->PlaySegmentEx(LoopSoundSegments[slot], music::PlayDefault | music::PlaySecondary, 0,
                                      LoopSoundPaths[slot]);
}

void PlayLoopTrack(std::int32_t slot) {
  if (!PlayerReady() || !HoldsSlot(slot) || !LoopSoundSegments[slot] || !LoopSoundPaths[slot]) return;
  LoopSoundSegments[slot]->SetRepeats(music::RepeatInfinite);
  // Applies the stored level, which may have been set before this path existed.
  LoopSoundPaths[slot]->SetVolume(LoopSoundLevel, 0);
  LoopSoundPerformance->PlaySegmentEx(LoopSoundSegments[slot], music::PlayDefault | music::PlaySecondary, 0,
                                      LoopSoundPaths[slot]);
}

void StopLoopSlot(std::int32_t slot) {
  if (!PlayerReady() || !HoldsSlot(slot) || !LoopSoundSegments[slot]) return;
  LoopSoundPerformance->StopEx(LoopSoundSegments[slot], 0, 0);
}

void RampLoopSlotVolume(std::int32_t slot) {
  if (!PlayerReady() || !HoldsSlot(slot) || !LoopSoundPaths[slot]) return;
  LoopSoundPaths[slot]->SetVolume(LoopSoundLevel, kRampMilliseconds);
}

void SetLoopSoundVolume(std::int32_t, std::int32_t low, std::int32_t high, std::int32_t value) {
  if (!PlayerReady()) return;
  // An empty range counts as full volume; the ratio is bounded so that the whole
  // part below always fits.
  float ratio = high == low ? 1.0f : float(value) / float(high - low);
  if (ratio > 100.0f) ratio = 100.0f;
  if (ratio < -100.0f) ratio = -100.0f;
  // Ratio 1 gives 0 and ratio 0 gives -10000, which the division by 3 narrows to -3333. With low
  // 0, high 100 and value 50, the ratio 0.5 gives -5000, then -1666, as the division drops the
  // fraction.
  std::int32_t level = static_cast<std::int32_t>(ratio * 10000.0f) - 10000;
  level /= 3;
  LoopSoundLevel = level;
  for (int slot = 0; slot < LoopSoundSlotCount; ++slot)
    if (LoopSoundPaths[slot]) LoopSoundPaths[slot]->SetVolume(level, 0);
}

void StartLoopMusic(std::int32_t slot) {
  if (!PlayerReady()) return;
  // Cleared first, so with the music option off no slot stays recorded.
  CurrentLoopMusic = 0;
  if (Options.musicOn) {
    PlayLoopTrack(slot);
    CurrentLoopMusic = slot;
  }
}

void RampLoopMusic() {
  if (!PlayerReady()) return;
  RampLoopSlotVolume(1);
  CurrentLoopMusic = 0;
}

void StopLoopMusic() {
  if (!PlayerReady()) return;
  StopLoopSlot(1);
  CurrentLoopMusic = 0;
}

// With music off every slot counts as current, so a caller that starts music only on false starts
// nothing.
bool IsCurrentLoopMusic(std::int32_t slot) { return !Options.musicOn || slot == CurrentLoopMusic; }

// Events 4..9 and 13 obey the extra sounds option, the others the sound option. Numbers outside
// 1..13 are ignored. Event 1 draws 0..3: a draw of 0 or 1 reaches a held slot, while 2 or 3 is
// dropped by PlayLoopSample.
void PlayGameEventSound(std::int32_t event) {
  if (!PlayerReady() || event < 1 || event > 13) return;
  const bool extra = (event >= 4 && event <= 9) || event == 13;
  if (extra ? !Options.extraSoundsOn : !Options.soundOn) return;
  if (event >= 10 && event <= 12) PlayLoopSample(21, 1);
  std::int32_t sample = 0;
  switch (event) {
    case 1: sample = RandomIn(0, 3); break;
    case 2: sample = RandomIn(4, 6); break;
    case 3: sample = RandomIn(7, 11); break;
    case 4: sample = 12; break;
    case 5: sample = 13; break;
    case 6: sample = 14; break;
    case 7: sample = 15; break;
    case 8: sample = 16; break;
    case 9: sample = 17; break;
    case 10: sample = RandomIn(19, 20); break;
    case 11: sample = RandomIn(21, 23); break;
    case 12: sample = 24; break;
    case 13: sample = 18; break;
  }
  // The 1 keeps a repeated event from stacking a sample on itself while it still plays.
  PlayLoopSample(sample, 1);
}

// Playback is stopped and the performance closed before anything is released. Nulling the pointers
// makes later play calls return at PlayerReady and leaves a second shutdown nothing to release.
void ShutdownLoopSoundPlayer() {
  if (LoopSoundPerformance) {
    LoopSoundPerformance->Stop(nullptr, 0, 0);
    LoopSoundPerformance->CloseDown();
  }
  if (LoopSoundLoader) LoopSoundLoader->Release();
  if (LoopSoundPerformance) LoopSoundPerformance->Release();
  LoopSoundLoader = nullptr;
  LoopSoundPerformance = nullptr;
  for (int slot = 0; slot < LoopSoundSlotCount; ++slot) {
    if (LoopSoundSegments[slot]) LoopSoundSegments[slot]->Release();
    if (LoopSoundPaths[slot]) LoopSoundPaths[slot]->Release();
    LoopSoundSegments[slot] = nullptr;
    LoopSoundPaths[slot] = nullptr;
  }
}
