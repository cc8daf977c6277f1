// Feeds arbitrary bytes to the WAV and MIDI readers, then converts and plays what
// they accept for a moment (without a synthesiser: the timing code runs, not FluidSynth).
// The same bytes also describe a well-formed WAV file built here (its format, other chunks
// around its data, a data chunk cut short or with streamed sizes, its samples): the reader
// must give its rate, channels, frame count and every sample as worked out here.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "music/sound_fixtures.h"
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

void OtherChunk(fixtures::Bytes& file, const char* tag, std::uint32_t size) {
  fixtures::PutTag(file, tag);
  fixtures::Put32(file, size);
  for (std::uint32_t i = 0; i < size; ++i) file.push_back(std::uint8_t('a' + i));
  if (size & 1) file.push_back(0);
}

// One sample as the file's format stores it, in -1..1.
float Sample(const std::uint8_t* p, std::uint16_t bits, bool isFloat) {
  switch (bits) {
    case 8: return (float(p[0]) - 128.0f) / 128.0f;
    case 16: return float(std::int16_t(p[0] | p[1] << 8)) / 32768.0f;
    case 24: {
      std::int32_t v = p[0] | p[1] << 8 | p[2] << 16;
      if (v & 0x800000) v -= 0x1000000;
      return float(v) / 8388608.0f;
    }
    default: {
      const std::uint32_t raw = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                std::uint32_t(p[3]) << 24;
      if (!isFloat) return float(double(std::int32_t(raw)) / 2147483648.0);
      float v;
      std::memcpy(&v, &raw, 4);
      return std::isfinite(v) && std::fabs(v) < 1e6f ? v : 0.0f;  // silence for what cannot play
    }
  }
}

void CheckBuiltWav(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return;
  static constexpr struct {
    std::uint16_t tag, bits;
  } kForms[] = {{1, 8}, {1, 16}, {1, 24}, {1, 32}, {3, 32}};
  const auto& form = kForms[data[0] % 5];
  const bool extensible = data[0] & 0x08, stereo = data[1] & 0x01, before = data[1] & 0x02,
             between = data[1] & 0x04, after = data[1] & 0x08, cut = data[1] & 0x10,
             streamed = data[1] & 0x20;
  const std::uint32_t extra = 1 + (data[1] >> 6);  // other chunks' sizes, odd ones padded
  const std::uint32_t rate = 1000 + (std::uint32_t(data[2] | data[3] << 8) * 11u) % 767001u;
  const std::uint16_t channels = stereo ? 2 : 1;
  const std::uint32_t align = channels * form.bits / 8u;
  const std::uint8_t* samples = data + 4;
  const std::size_t bytes = size - 4;
  const std::uint64_t frames = bytes / align;
  // Cut short or streamed, the data chunk runs to the end of the file with what it holds.
  const bool last = cut || streamed;
  const std::size_t stored = last ? bytes : std::size_t(frames) * align;

  fixtures::Bytes file;
  fixtures::PutTag(file, "RIFF");
  fixtures::Put32(file, 0);
  fixtures::PutTag(file, "WAVE");
  if (before) OtherChunk(file, "LIST", extra);
  fixtures::PutTag(file, "fmt ");
  fixtures::Put32(file, extensible ? 40 : 16);
  fixtures::Put16(file, extensible ? 0xFFFE : form.tag);
  fixtures::Put16(file, channels);
  fixtures::Put32(file, rate);
  fixtures::Put32(file, rate * align);
  fixtures::Put16(file, std::uint16_t(align));
  fixtures::Put16(file, form.bits);
  if (extensible) {
    fixtures::Put16(file, 22);
    fixtures::Put16(file, form.bits);
    fixtures::Put32(file, stereo ? 3 : 4);
    fixtures::Put16(file, form.tag);
    const std::uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    file.insert(file.end(), tail, tail + 14);
  }
  if (between) OtherChunk(file, "fact", extra);
  fixtures::PutTag(file, "data");
  fixtures::Put32(file, streamed ? 0xFFFFFFFFu : cut ? std::uint32_t(stored + align) : std::uint32_t(stored));
  file.insert(file.end(), samples, samples + stored);
  if (!last) {
    if (stored & 1) file.push_back(0);
    if (after) OtherChunk(file, "junk", extra);
  }
  const std::uint32_t riff = streamed ? 0xFFFFFFFFu : std::uint32_t(file.size() - 8);
  for (int b = 0; b < 4; ++b) file[4 + b] = std::uint8_t(riff >> (8 * b));

  music::PcmData pcm;
  std::string why;
  if (!music::ReadWav(file.data(), file.size(), &pcm, &why)) __builtin_trap();
  if (pcm.rate != rate || pcm.channels != channels || pcm.frames != frames) __builtin_trap();
  if (pcm.samples.size() != frames * channels) __builtin_trap();
  // What was mended is said; a file that needs nothing says nothing.
  if (why.empty() == last) __builtin_trap();
  for (std::size_t i = 0; i < pcm.samples.size(); ++i) {
    const float want = Sample(samples + i * (form.bits / 8), form.bits, form.tag == 3);
    if (std::memcmp(&want, &pcm.samples[i], sizeof want) != 0) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckBuiltWav(data, size);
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
