// Feeds arbitrary bytes to the WAV and MIDI readers, then converts and plays what
// they accept for a moment (without a synthesiser: the timing code runs, not FluidSynth).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/music/engine.h"
#include "platform/music/midi_reader.h"
#include "platform/music/music.h"
#include "platform/music/wav_reader.h"

namespace {

struct Rig {
  music::Performance* perf = nullptr;
  music::Loader* loader = nullptr;
  music::AudioPath* path = nullptr;
  Rig() {
    music::SetSoundFontOverride("");
    music::CreatePerformance(&perf);
    music::CreateLoader(&loader);
    const music::AudioConfig config{music::OutputMode::Manual, 48000};
    perf->InitAudio(&config, music::PathSharedStereoPlusReverb, 64, music::AudioAll);
    perf->AddNotificationType(music::NotificationSegment);
    perf->CreateStandardAudioPath(music::PathDynamicStereo, 64, true, &path);
  }
};

// Conversion is linear in its output; long results say nothing new.
bool Small(const music::PcmData& pcm, std::uint32_t rate) {
  return music::ConvertedFrames(pcm.frames, pcm.rate, rate) < 100000;
}

void Play(const std::uint8_t* data, std::size_t size, bool tempoOff) {
  static Rig rig;
  music::Segment* s = nullptr;
  if (rig.loader->LoadObjectFromMemory(data, size, &s) < 0) return;
  if (s->Kind() == music::SegmentKind::Wave && s->LengthSeconds() < 2.0) s->Download(rig.path);
  if (tempoOff) s->DisableTempoTrack();
  s->SetRepeats(2);
  rig.perf->PlaySegmentEx(s, music::PlayDefault, 0, rig.path);
  std::vector<float> out(2 * 4096);
  rig.perf->Render(out.data(), 4096);
  rig.perf->Stop(nullptr, 0, 0);
  music::Notification n;
  while (rig.perf->GetNotification(&n) == music::kOk)
    if (n.segment) n.segment->Release();
  s->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string why;
  music::PcmData pcm;
  if (music::ReadWav(data, size, &pcm, &why) && Small(pcm, 48000)) music::ConvertWave(pcm, 48000);
  music::MidiSong song;
  if (music::ReadMidi(data, size, &song, &why)) {
    const double length = song.LengthSeconds();
    if (length == length) song.TickAt(length / 2);
  }
  Play(data, size, size % 2 == 0);
  // The same bytes behind each header, so that both readers get past their first check.
  const std::string wav =
      std::string("RIFF\xff\xff\xff\x7fWAVE", 12) + std::string(reinterpret_cast<const char*>(data), size);
  if (music::ReadWav(reinterpret_cast<const std::uint8_t*>(wav.data()), wav.size(), &pcm, &why) && Small(pcm, 44100))
    music::ConvertWave(pcm, 44100);
  const std::string midi =
      std::string("MThd\0\0\0\6\0\1\0\2\1\xe0", 14) + std::string(reinterpret_cast<const char*>(data), size);
  Play(reinterpret_cast<const std::uint8_t*>(midi.data()), midi.size(), size % 3 == 0);
  return 0;
}
