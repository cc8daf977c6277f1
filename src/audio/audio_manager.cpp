#include "audio/audio_manager.h"

#include <cstring>

#include "app/options_record.h"
#include "app/screens.h"
#include "app/util.h"
#include "platform/music/music.h"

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

namespace {

constexpr std::uint32_t kPerformanceChannels = 64;

// Without the loader, the performance or the path the manager stays silent.
bool AudioReady() { return AudioLoader && AudioPerformance && SoundAudioPath; }

bool InSlotRange(SoundSlot slot) { return slot >= 0 && slot < SoundSlotCount; }

bool IsMusicSlot(SoundSlot slot) { return slot >= SoundTitleMusic && slot <= SoundSuccessMusic; }

}  // namespace

// Plays start with the engine's next mixed block (a few milliseconds), the end
// notification comes when the last repeat has played out, the almost-end 250 ms
// before it, and a stop or a primary replaced by another sends an abort.
bool StartAudio() {
  for (int slot = 0; slot < SoundSlotCount; ++slot) {
    SoundSegments[slot] = nullptr;
    SoundPlaying[slot] = 0;
  }
  music::CreateLoader(&AudioLoader);
  music::CreatePerformance(&AudioPerformance);
  AudioNotifyEvent = music::CreateEvent();
  if (AudioPerformance) {
    AudioPerformance->AddNotificationType(music::NotificationSegment);
    AudioPerformance->SetNotificationHandle(AudioNotifyEvent, 0);
    AudioPerformance->InitAudio(nullptr, music::PathSharedStereoPlusReverb, kPerformanceChannels,
                                music::AudioAll);
    AudioPerformance->CreateStandardAudioPath(music::PathDynamicStereo, kPerformanceChannels, true,
                                              &SoundAudioPath);
  }
  // The current directory as it is now; names are narrow, so no wide copy is needed.
  if (AudioLoader) AudioLoader->SetSearchDirectory(nullptr, false);
  return true;
}

bool LoadSounds() {
  if (!AudioReady()) return false;
  for (int slot = 0; slot < SoundSlotCount; ++slot) {
    const char* name = SoundFiles[slot];
    if (!name[0]) continue;
    const bool midi = std::strstr(name, ".mid") || std::strstr(name, ".rmi");
    music::Segment* segment = nullptr;
    if (AudioLoader->LoadObjectFromFile(name, &segment) < 0 || !segment) {
      WriteDebugMessageArg("Unable to load", name);
      continue;
    }
    SoundSegments[slot] = segment;
    if (midi) {
      if (segment->MarkStandardMidi() >= 0) segment->Download(SoundAudioPath);
    } else {
      segment->Download(SoundAudioPath);
    }
  }
  return true;
}

void PlayMusicSegment(SoundSlot slot, std::uint8_t loop) {
  // Every primary play is gated by the music option, effect slots too.
  if (!Options.musicOn) return;
  if (!InSlotRange(slot) || !SoundSegments[slot] || SoundPlaying[slot]) return;
  if (!AudioPerformance) return;
  SetAudioVolume(0, Options.volume);
  music::Segment* segment = SoundSegments[slot];
  segment->SetRepeats(loop ? music::RepeatInfinite : 0);
  AudioPerformance->PlaySegmentEx(segment, music::PlayDefault, 0, SoundAudioPath);
  SoundPlaying[slot] = 1;
}

void PlaySoundSegment(SoundSlot slot, std::uint8_t restart) {
  if (IsMusicSlot(slot) ? !Options.musicOn : !Options.soundOn) return;
  if (!InSlotRange(slot) || !SoundSegments[slot]) return;
  if (SoundPlaying[slot] && !restart) return;
  if (!AudioPerformance) return;
  SetAudioVolume(0, Options.volume);
  if (IsMusicSlot(slot)) OverrideMusicTempo(slot);
  // With restart this is another instance; the one playing goes on to its end.
  AudioPerformance->PlaySegmentEx(SoundSegments[slot], music::PlayDefault | music::PlaySecondary, 0,
                                  SoundAudioPath);
  SoundPlaying[slot] = 1;
}

// A tune layered over the music line keeps a fixed tempo.
void OverrideMusicTempo(SoundSlot slot) {
  if (!InSlotRange(slot) || !SoundSegments[slot] || !AudioPerformance) return;
  SoundSegments[slot]->DisableTempoTrack();
  AudioPerformance->SetMasterTempo(double(MusicTempo));
}

bool StopSoundSegment(SoundSlot slot) {
  if (!InSlotRange(slot) || !SoundSegments[slot]) return false;
  if (AudioPerformance) AudioPerformance->StopEx(SoundSegments[slot], 0, 0);
  SoundPlaying[slot] = 0;
  return true;
}

std::uint8_t IsSoundPlaying(SoundSlot slot) {
  if (!InSlotRange(slot) || !SoundSegments[slot]) return 0;
  return SoundPlaying[slot];
}

// 0 dB at 100, -25 dB at 0, linear in decibels between: quiet, never silent.
bool SetAudioVolume(std::int32_t, std::int32_t volume) {
  if (volume < 0) volume = 0;
  if (volume > 100) volume = 100;
  const std::int32_t level = static_cast<std::int32_t>((100 - volume) * -25.0);
  if (SoundAudioPath) SoundAudioPath->SetVolume(level, 0);
  return true;
}

void ApplyVolumeOption() { SetAudioVolume(0, Options.volume); }

bool PollAudioEvents() {
  if (!AudioReady() || !AudioNotifyEvent) return false;
  if (!AudioNotifyEvent->Wait(0)) return false;
  HandleAudioNotifications();
  return true;
}

// One signal of the auto-reset event lets one drain empty the whole queue. Every
// notification names its segment, so the drain never has to stop half way.
void HandleAudioNotifications() {
  if (!AudioPerformance) return;
  music::Notification note;
  while (AudioPerformance->GetNotification(&note) == music::kOk) {
    const std::uint32_t option = note.option;
    const bool handled = option == music::NotifySegmentEnd || option == music::NotifySegmentAlmostEnd ||
                         option == music::NotifySegmentAbort;
    if (handled && note.segment) {
      const SoundSlot slot = FindSegmentSlot(note.segment);
      PostScreenEvent(ScreenMessageAudioNotify, option);
      if ((option == music::NotifySegmentEnd || option == music::NotifySegmentAbort) && slot != SoundSlotCount)
        SoundPlaying[slot] = 0;
    }
    if (note.segment) note.segment->Release();
  }
}

SoundSlot FindSegmentSlot(const music::Segment* segment) {
  for (int slot = 0; slot < SoundSlotCount; ++slot)
    if (SoundSegments[slot] && SoundSegments[slot] == segment) return static_cast<SoundSlot>(slot);
  return SoundSlotCount;
}

void UnloadSoundSegment(SoundSlot slot) {
  if (!InSlotRange(slot) || !SoundSegments[slot] || !SoundAudioPath) return;
  SoundSegments[slot]->Unload(SoundAudioPath);
}

void ShutdownAudio() {
  for (int slot = 0; slot < SoundSlotCount; ++slot) StopSoundSegment(static_cast<SoundSlot>(slot));
  if (AudioPerformance) {
    AudioPerformance->Stop(nullptr, 0, 0);
    AudioPerformance->CloseDown();
  }
  if (AudioLoader) AudioLoader->Release();
  if (AudioPerformance) AudioPerformance->Release();
  if (SoundAudioPath) SoundAudioPath->Release();
  AudioLoader = nullptr;
  AudioPerformance = nullptr;
  SoundAudioPath = nullptr;
  for (int slot = 0; slot < SoundSlotCount; ++slot) {
    if (SoundSegments[slot]) SoundSegments[slot]->Release();
    SoundSegments[slot] = nullptr;
  }
  if (AudioNotifyEvent) music::CloseEvent(AudioNotifyEvent);
  AudioNotifyEvent = nullptr;
}
