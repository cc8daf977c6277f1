/*
 * Builds small WAV and MIDI files in memory, runs them through ReadWav and ReadMidi and compares
 * the results with values worked out by hand. Many broken inputs are a valid file with a few bytes
 * overwritten or its tail cut off, so the offsets used here depend on the layout the fixtures
 * write: in a WAV file a 12-byte RIFF header, a 24-byte format chunk, then the data chunk at 36.
 * The string passed as the last argument is the readers' second answer: the reason for a refusal,
 * a remark on a file read in spite of damage, or empty when nothing was wrong.
 */
#include <gtest/gtest.h>

#include "music/sound_fixtures.h"
#include "platform/music/midi_reader.h"
#include "platform/music/wav_reader.h"

using namespace fixtures;

namespace {

struct WavCase {
  const char* name;
  WavFormat format;
  Bytes data;
  std::vector<float> expected;  // interleaved
};

// The inputs sit at the ends or at exact binary fractions of each range, so a wrong sign, byte
// order or divisor shows. In 24 bits, 00 00 C0 is 0xC00000, which is -4194304 once sign-extended,
// and divided by 8388608 gives -0.5. Eight-bit samples are unsigned with silence at 0x80, so 0xFF
// gives 127/128 and not 1.
TEST(WavReader, DecodesEachSampleFormat) {
  const std::vector<WavCase> cases = {
      {"8-bit mono", {1, 1, 22050, 8}, {0x00, 0x80, 0xFF}, {-1.0f, 0.0f, 127.0f / 128}},
      {"16-bit stereo", {1, 2, 44100, 16}, {0x00, 0x80, 0xFF, 0x7F}, {-1.0f, 32767.0f / 32768}},
      {"24-bit mono", {1, 1, 48000, 24}, {0x00, 0x00, 0xC0}, {-0.5f}},
      {"32-bit mono", {1, 1, 48000, 32}, {0x00, 0x00, 0x00, 0x40}, {0.5f}},
      {"float stereo", {3, 2, 48000, 32}, {0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x80, 0xBF}, {0.25f, -1.0f}},
      {"extensible 16-bit", {1, 1, 32000, 16, true}, {0x00, 0x40}, {0.5f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    music::PcmData pcm;
    std::string why;
    const Bytes file = Wav(c.format, c.data);
    ASSERT_TRUE(music::ReadWav(file.data(), file.size(), &pcm, &why)) << why;
    EXPECT_EQ(pcm.rate, c.format.rate);
    EXPECT_EQ(pcm.channels, c.format.channels);
    // A frame holds one sample per channel, so the two expected values of a stereo case make one
    // frame.
    EXPECT_EQ(pcm.frames, c.expected.size() / c.format.channels);
    ASSERT_EQ(pcm.samples.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_FLOAT_EQ(pcm.samples[i], c.expected[i]);
  }
}

TEST(WavReader, SkipsOtherChunksAndOddPadding) {
  // 0xC0 is 192, and (192 - 128) / 128 gives the 0.5 expected of the second sample.
  Bytes file = Wav({1, 1, 8000, 8}, {0x80, 0xC0});
  // An odd-sized chunk before "fmt ", padded to even length.
  Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // Offset 12 is just past "WAVE", where the first chunk starts. The chunk states 3 bytes but
  // takes up 4; a reader that left out the padding byte would look for the next chunk one byte
  // early and miss "fmt ".
  file.insert(file.begin() + 12, list.begin(), list.end());
  music::PcmData pcm;
  std::string why;
  ASSERT_TRUE(music::ReadWav(file.data(), file.size(), &pcm, &why)) << why;
  ASSERT_EQ(pcm.frames, 2u);
  EXPECT_FLOAT_EQ(pcm.samples[1], 0.5f);
}

TEST(WavReader, RefusesBrokenFiles) {
  const Bytes good = Wav({1, 1, 8000, 16}, Bytes(100, 0));
  // Overwrites bytes in a copy of the good file and never lengthens it, so the offset plus the
  // number of bytes must stay within the file. Format fields by offset: chunk size 16, format tag
  // 20, channels 22, rate 24, block size 32, bits per sample 34.
  auto with = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
    Bytes b = good;
    for (std::size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
    return b;
  };
  struct Bad {
    const char* name;
    Bytes file;
  };
  // The format chunk's body runs from 20 to 36, so a cut at 30 leaves 10 of its 16 bytes, and a
  // cut at 36 leaves a whole format chunk with nothing after it. A 16-bit mono frame needs 2
  // bytes, which a block size of 1 cannot hold.
  const std::vector<Bad> cases = {
      {"empty", {}},
      {"not RIFF", Bytes(64, 'x')},
      {"cut inside the format chunk", Bytes(good.begin(), good.begin() + 30)},
      {"absurd format size", with(16, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"ADPCM", with(20, {2, 0})},
      {"six channels", with(22, {6, 0})},
      {"12-bit samples", with(34, {12, 0})},
      {"block size too small for the samples", with(32, {1, 0})},
      {"zero rate", with(24, {0, 0, 0, 0})},
      {"no data chunk", Bytes(good.begin(), good.begin() + 36)},
      {"no format chunk", Bytes{'R', 'I', 'F', 'F', 12, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    music::PcmData pcm;
    std::string why;
    EXPECT_FALSE(music::ReadWav(c.file.data(), c.file.size(), &pcm, &why));
    EXPECT_FALSE(why.empty());
  }
}

// Damage that still leaves whole frames to read is mended, not refused, and the reader says so.
TEST(WavReader, ReadsTheWholeFramesOfAFileCutShortOrStreamed) {
  Bytes stereo;  // 25 frames of 16-bit stereo, each sample its own index
  // Sample i is stored as i * 256, which reads back as i * 256 / 32768 = i / 128, the value the
  // loop below expects. The largest, 49 * 256 = 12544, stays within the positive 16-bit range.
  for (int i = 0; i < 50; ++i) Put16(stereo, std::uint16_t(i * 256));
  const Bytes good = Wav({1, 2, 8000, 16}, stereo);
  // Writes a 32-bit little-endian value. It takes and returns the file by value so that calls can
  // be nested to change both the RIFF size at 4 and the data size at 40.
  auto with = [&](Bytes b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
    return b;
  };
  struct Case {
    const char* name;
    Bytes file;
    std::uint64_t frames;
  };
  // The data is 25 frames of 4 bytes. Without its last 6 bytes 94 remain, which is 23 whole frames
  // and 2 bytes to drop. A file that ends with the data header is still accepted, with 0 frames.
  const std::vector<Case> cases = {
      {"cut inside a frame", Bytes(good.begin(), good.end() - 6), 23},
      {"cut to the data header", Bytes(good.begin(), good.begin() + 44), 0},
      {"streamed sizes", with(with(good, 4, 0xFFFFFFFF), 40, 0xFFFFFFFF), 25},
      {"RIFF size too small", with(good, 4, 20), 25},
      {"RIFF size too large", with(good, 4, 5000), 25},
      {"block size larger than a frame", [&] {
         // Samples are taken as packed at 4 bytes a frame, whatever larger block size the header
         // states: steps of 6 would give 16 frames from the 100 bytes instead of 25.
         Bytes b = good;
         b[32] = 6;
         return b;
       }(), 25},
      {"a second data chunk", [&] {
         Bytes b = good;
         const Bytes second = {'d', 'a', 't', 'a', 4, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
         b.insert(b.end(), second.begin(), second.end());
         // The RIFF size is set to match the longer file, so the remark must come from the second
         // data chunk and not from a wrong size.
         return with(b, 4, std::uint32_t(b.size() - 8));
       }(), 25},
      {"a short first data chunk, then a long one", [&] {
         // The first data chunk wins even when a later one is longer: one frame is read, not 25.
         Bytes b = Wav({1, 2, 8000, 16}, Bytes(stereo.begin(), stereo.begin() + 4));
         b.insert(b.end(), good.begin() + 36, good.end());
         return with(b, 4, std::uint32_t(b.size() - 8));
       }(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    music::PcmData pcm;
    std::string why;
    ASSERT_TRUE(music::ReadWav(c.file.data(), c.file.size(), &pcm, &why)) << why;
    EXPECT_FALSE(why.empty());  // what was mended, for the debug line
    ASSERT_EQ(pcm.frames, c.frames);
    ASSERT_EQ(pcm.samples.size(), c.frames * 2);
    for (std::size_t i = 0; i < pcm.samples.size(); ++i) EXPECT_FLOAT_EQ(pcm.samples[i], float(i) / 128.0f);
  }
  music::PcmData pcm;
  // Starts non-empty to prove that a clean read clears what an earlier call left there.
  std::string why = "stale";
  ASSERT_TRUE(music::ReadWav(good.data(), good.size(), &pcm, &why));
  EXPECT_EQ(why, "");
}

TEST(MidiReader, MergesTracksInTimeOrderWithTheTempoMap) {
  // Track 0: tempo 120 bpm, then 60 bpm at tick 960. Track 1: notes with running status.
  const Bytes conductor = Track({{0, TempoEvent(500000)}, {960, TempoEvent(1000000)}});
  // The times are deltas from the previous event, so the notes fall at ticks 0, 480, 960 and 1920.
  // The second event has no status byte and takes 0x90 from the first.
  const Bytes notes = Track({{0, {0x90, 60, 100}}, {480, {64, 100}}, {480, {0x80, 60, 0}}, {960, {0x80, 64, 0}}});
  const Bytes file = Smf(1, 480, {conductor, notes});
  music::MidiSong song;
  std::string why;
  ASSERT_TRUE(music::ReadMidi(file.data(), file.size(), &song, &why)) << why;
  // The tempo changes are kept in the tempo list, not among the events, so just the four note
  // messages count.
  ASSERT_EQ(song.events.size(), 4u);
  EXPECT_EQ(song.events[1].tick, 480u);
  EXPECT_EQ(song.events[1].status, 0x90);  // running status
  EXPECT_EQ(song.events[1].data1, 64);
  EXPECT_EQ(song.lengthTicks, 1920u);
  ASSERT_EQ(song.tempo.size(), 2u);
  // At 480 ticks a beat, 960 ticks are 2 beats of 0.5 s.
  EXPECT_DOUBLE_EQ(song.SecondsAt(std::uint64_t(960)), 1.0);
  EXPECT_DOUBLE_EQ(song.LengthSeconds(), 3.0);  // 1 s at 120 bpm, then 2 s at 60 bpm
  // Second 1 is tick 960; the next second lies in the 60 bpm part and adds one beat, 480 ticks.
  EXPECT_DOUBLE_EQ(song.TickAt(2.0), 1440.0);
  EXPECT_DOUBLE_EQ(song.SecondsPerTickAt(100.0), 60.0 / (100.0 * 480));
}

TEST(MidiReader, ReadsRmidAndTimeCodeFiles) {
  // A division with its top bit set counts time-code frames: the high byte 0xE7 is -25 as a signed
  // byte, the low byte 0x28 is 40 ticks a frame. That makes 1000 ticks a second, with no tempo
  // involved.
  const Bytes smf = Smf(0, 0xE728, {Track({{0, {0x90, 60, 100}}, {1000, {0x80, 60, 0}}})});  // 25 fps x 40
  Bytes rmid;
  PutTag(rmid, "RIFF");
  Put32(rmid, std::uint32_t(4 + 8 + smf.size()));
  PutTag(rmid, "RMID");
  PutTag(rmid, "data");
  Put32(rmid, std::uint32_t(smf.size()));
  rmid.insert(rmid.end(), smf.begin(), smf.end());
  music::MidiSong song;
  std::string why;
  ASSERT_TRUE(music::ReadMidi(rmid.data(), rmid.size(), &song, &why)) << why;
  EXPECT_DOUBLE_EQ(song.LengthSeconds(), 1.0);
}

// Chunks of other kinds before, between and after the tracks, and before an RMID file's data,
// odd-sized: skipped, the song the same as without them.
TEST(MidiReader, SkipsOtherChunksAroundTheTracks) {
  const Bytes conductor = Track({{0, TempoEvent(500000)}, {960, TempoEvent(1000000)}});
  const Bytes notes = Track({{0, {0x90, 60, 100}}, {480, {64, 100}}, {480, {0x80, 60, 0}}});
  const Bytes plain = Smf(1, 480, {conductor, notes});
  // Chunks in a MIDI file have big-endian sizes and no padding, so these 3 bytes are followed
  // directly by the next chunk, unlike the RIFF "LIST" chunk below.
  const Bytes other = {'X', 'F', 'I', 'H', 0, 0, 0, 3, 1, 2, 3};
  Bytes spaced = plain;
  // Inserted from the back to the front, so that the offsets worked out from the plain file still
  // hold; putting the front one in first would move the gap between the tracks by 11 bytes.
  spaced.insert(spaced.end(), other.begin(), other.end());
  spaced.insert(spaced.begin() + std::ptrdiff_t(14 + 8 + conductor.size()), other.begin(), other.end());
  spaced.insert(spaced.begin() + 14, other.begin(), other.end());
  Bytes rmid;
  PutTag(rmid, "RIFF");
  // Form type, LIST header, its 3 bytes and 1 of padding, data header, then the song. The LIST
  // chunk's own size leaves the padding out.
  Put32(rmid, std::uint32_t(4 + 8 + 3 + 1 + 8 + plain.size()));
  PutTag(rmid, "RMID");
  PutTag(rmid, "LIST");
  Put32(rmid, 3);
  rmid.insert(rmid.end(), {'a', 'b', 'c', 0});
  PutTag(rmid, "data");
  Put32(rmid, std::uint32_t(plain.size()));
  rmid.insert(rmid.end(), plain.begin(), plain.end());

  music::MidiSong want;
  std::string why;
  ASSERT_TRUE(music::ReadMidi(plain.data(), plain.size(), &want, &why)) << why;
  for (const Bytes* file : {&spaced, &rmid}) {
    SCOPED_TRACE(file == &rmid ? "RMID" : "SMF");
    music::MidiSong song;
    ASSERT_TRUE(music::ReadMidi(file->data(), file->size(), &song, &why)) << why;
    ASSERT_EQ(song.events.size(), want.events.size());
    for (std::size_t i = 0; i < song.events.size(); ++i) {
      EXPECT_EQ(song.events[i].tick, want.events[i].tick);
      EXPECT_EQ(song.events[i].status, want.events[i].status);
      EXPECT_EQ(song.events[i].data1, want.events[i].data1);
    }
    EXPECT_DOUBLE_EQ(song.LengthSeconds(), want.LengthSeconds());
  }
}

// Each track must come out as the same two notes, the second at tick 20. Where an event is skipped
// in between, its delta of 10 still has to count, and the reader must remark on what it let pass.
TEST(MidiReader, KeepsRunningStatusAcrossMetaAndSysExAndSkipsRealTimeBytes) {
  struct Case {
    const char* name;
    Bytes track;
  };
  const Bytes text = {0xFF, 0x01, 0x02, 'h', 'i'};
  const Bytes sysex = {0xF0, 0x03, 0x7E, 0x7F, 0xF7};
  const std::vector<Case> cases = {
      {"across a meta event", Track({{0, {0x90, 60, 100}}, {10, text}, {10, {62, 90}}})},
      {"across a system exclusive", Track({{0, {0x90, 60, 100}}, {10, sysex}, {10, {62, 90}}})},
      {"real-time event", Track({{0, {0x90, 60, 100}}, {10, {0xF8}}, {10, {62, 90}}})},
      {"real-time bytes inside an event", Track({{0, {0x90, 60, 100}}, {20, {62, 0xFE, 0xFA, 90}}})},
      {"a real-time byte after the status", Track({{0, {0x90, 60, 100}}, {20, {0x90, 0xF8, 62, 90}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = Smf(0, 96, {c.track});
    music::MidiSong song;
    std::string why;
    ASSERT_TRUE(music::ReadMidi(file.data(), file.size(), &song, &why)) << why;
    EXPECT_FALSE(why.empty());
    ASSERT_EQ(song.events.size(), 2u);
    EXPECT_EQ(song.events[1].tick, 20u);
    EXPECT_EQ(song.events[1].status, 0x90);
    EXPECT_EQ(song.events[1].data1, 62);
    EXPECT_EQ(song.events[1].data2, 90);
    EXPECT_EQ(song.lengthTicks, 20u);
  }
  const Bytes plain = Tune(2);
  music::MidiSong song;
  std::string why = "stale";
  ASSERT_TRUE(music::ReadMidi(plain.data(), plain.size(), &song, &why));
  EXPECT_EQ(why, "");
}

TEST(MidiReader, RefusesBrokenFiles) {
  const Bytes good = Tune(2);
  // As in the WAV test, overwrites in place. The header size is at 4, the format at 8, the track
  // count at 10, the division at 12 and the first track's size at 18, all big-endian.
  auto with = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
    Bytes b = good;
    for (std::size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
    return b;
  };
  struct Bad {
    const char* name;
    Bytes file;
  };
  // The tracks given as raw bytes hold one fault each. A delta time may take at most 4 bytes, and
  // the one here runs to 5. The meta event claims 127 bytes where 1 follows. After a meta event
  // alone there is no earlier channel status to carry over, so the data byte has nothing to belong
  // to.
  const std::vector<Bad> cases = {
      {"empty", {}},
      {"truncated track", Bytes(good.begin(), good.end() - 5)},
      {"absurd track size", with(18, {0x7F, 0xFF, 0xFF, 0xFF})},
      {"absurd header size", with(4, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"zero division", with(12, {0, 0})},
      {"format 3", with(8, {0, 3})},
      {"more tracks than present", with(10, {0, 2})},
      {"data byte without status", Smf(0, 96, {Bytes{0x00, 0x40, 0x40}})},
      {"data byte after a meta event only", Smf(0, 96, {Bytes{0x00, 0xFF, 0x01, 0x00, 0x00, 0x40, 0x40}})},
      {"system common message", Smf(0, 96, {Bytes{0x00, 0xF2, 0x00, 0x00, 0x00, 0xFF, 0x2F, 0x00}})},
      {"delta time too long", Smf(0, 96, {Bytes{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}})},
      {"meta event past its track", Smf(0, 96, {Bytes{0x00, 0xFF, 0x01, 0x7F, 'a'}})},
      {"RMID without data", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    music::MidiSong song;
    std::string why;
    EXPECT_FALSE(music::ReadMidi(c.file.data(), c.file.size(), &song, &why));
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
