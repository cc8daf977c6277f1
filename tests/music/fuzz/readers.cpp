// Feeds arbitrary bytes to the WAV and MIDI readers, then converts and plays what
// they accept for a moment.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/music/engine.h"
#include "platform/music/midi_reader.h"
#include "platform/music/wav_reader.h"

// Conversion is linear in its output; long results say nothing new.
static bool Small(const music::PcmData& pcm, std::uint32_t rate) {
  return music::ConvertedFrames(pcm.frames, pcm.rate, rate) < 100000;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string why;
  music::PcmData pcm;
  if (music::ReadWav(data, size, &pcm, &why) && Small(pcm, 48000)) music::ConvertWave(pcm, 48000);
  music::MidiSong song;
  if (music::ReadMidi(data, size, &song, &why)) {
    const double length = song.LengthSeconds();
    if (length == length) song.TickAt(length / 2);
  }
  // The same bytes behind each header, so that both readers get past their first check.
  std::string wav = std::string("RIFF\xff\xff\xff\x7fWAVE", 12) + std::string(reinterpret_cast<const char*>(data), size);
  if (music::ReadWav(reinterpret_cast<const std::uint8_t*>(wav.data()), wav.size(), &pcm, &why) && Small(pcm, 44100))
    music::ConvertWave(pcm, 44100);
  std::string midi = std::string("MThd\0\0\0\6\0\1\0\2\1\xe0", 14) + std::string(reinterpret_cast<const char*>(data), size);
  if (music::ReadMidi(reinterpret_cast<const std::uint8_t*>(midi.data()), midi.size(), &song, &why))
    song.SecondsAt(song.lengthTicks);
  return 0;
}
