/*
 * Synthesises the game's sound effects as float samples at kRate and its tunes as MIDI events,
 * then passes the encoded bytes to Output. An effect starts as a zeroed buffer from Silence, is
 * filled sample by sample, and gets its level last, from Normalise or, for the two jets, from
 * ShapeBurn. A tune starts with Start, which puts title, tempo and metre on track 0; notes are
 * then added in any order, since EncodeMidi sorts them by tick before writing time differences.
 * The noise generators have fixed seeds.
 */
#include "sounds.h"

#include <algorithm>
#include <cmath>

#include "canvas.h"

namespace cg {
namespace {

constexpr int kRate = 22050;
constexpr float kTwoPi = 6.2831853f;

std::vector<float> Silence(float seconds) { return std::vector<float>(static_cast<size_t>(seconds * kRate), 0.0f); }

// Scales the buffer so that its largest absolute sample equals peak: a maximum of 1.25 with peak
// 0.5 multiplies everything by 0.4. An all-zero buffer stays as it is, which avoids dividing by
// zero.
void Normalise(std::vector<float>& s, float peak) {
  float m = 0;
  for (float v : s) m = std::max(m, std::fabs(v));
  if (m > 0)
    for (float& v : s) v *= peak / m;
}

// Short fades at both ends so nothing clicks.
void Edges(std::vector<float>& s, float seconds) {
  // The cap at half the buffer keeps the two fades from overlapping; 0.005 s gives 110 samples at
  // each end. An empty buffer gives n = 0, so the index from the end is never formed.
  size_t n = std::min(s.size() / 2, static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < n; ++i) {
    float g = static_cast<float>(i) / n;
    s[i] *= g;
    s[s.size() - 1 - i] *= g;
  }
}

std::vector<float> Bleep() {
  std::vector<float> s = Silence(0.32f);
  size_t tone = static_cast<size_t>(0.12f * kRate);
  for (size_t i = 0; i < tone; ++i) {
    float t = static_cast<float>(i) / kRate;
    // The product of two ramps: a 4 ms rise, and a 30 ms fall that begins at 0.09 s and reaches
    // zero at 0.12 s. The remaining 0.2 s of the buffer stays silent.
    float env = std::min(1.0f, t / 0.004f) * std::min(1.0f, (0.12f - t) / 0.03f);
    s[i] = env * (std::sin(kTwoPi * 1000 * t) + 0.25f * std::sin(kTwoPi * 2000 * t));
  }
  Normalise(s, 0.5f);
  return s;
}

// Seamless loop: every partial completes whole periods over the file.
std::vector<float> Hum() {
  // The length and the frequencies belong together: 82.5 Hz makes 660 periods in 8 s and 220.25 Hz
  // makes 1762. A new length or frequency must keep these products whole. Edges is not used here,
  // because a fade would be heard at each loop.
  const float seconds = 8.0f;
  std::vector<float> s = Silence(seconds);
  const float freqs[] = {55.0f, 82.5f, 110.0f, 165.0f, 220.25f};
  const float amps[] = {1.0f, 0.5f, 0.35f, 0.15f, 0.08f};
  for (size_t i = 0; i < s.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    float slow = 0.8f + 0.2f * std::sin(kTwoPi * 0.25f * t);  // two beats per file
    float v = 0;
    for (int k = 0; k < 5; ++k) v += amps[k] * std::sin(kTwoPi * freqs[k] * t + k * 0.0f);
    s[i] = v * slow;
  }
  Normalise(s, 0.3f);
  return s;
}

std::vector<float> Boing() {
  std::vector<float> s = Silence(0.6f);
  float phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    float f = 180 + 500 * std::exp(-t * 9) + 18 * std::sin(kTwoPi * 14 * t);
    // The pitch glides from 680 Hz towards 180 Hz, so the phase is summed step by step. Computing
    // sin(kTwoPi * f * t) from the current f would bend the pitch wrongly.
    phase += kTwoPi * f / kRate;
    float env = std::min(1.0f, t / 0.005f) * std::exp(-t * 5.5f);
    s[i] = env * (std::sin(phase) + 0.3f * std::sin(2 * phase));
  }
  // Fading comes before Normalise, so the peak is measured on the samples that are actually kept.
  Edges(s, 0.005f);
  Normalise(s, 0.6f);
  return s;
}

std::vector<float> Crash() {
  std::vector<float> s = Silence(1.5f);
  Rng rng(4242);
  float lp = 0, lp2 = 0, rumble = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    float n = rng.Range(-1, 1);
    // Coefficient of a one-pole low-pass filter. It drops from 0.55 towards 0.05, so the noise
    // starts bright and grows dull as the crash dies away.
    float cut = 0.05f + 0.5f * std::exp(-t * 6);
    lp += cut * (n - lp);
    lp2 += 0.02f * (n - lp2);
    // Because t is also inside the bracket, the pitch heard is the slope of the product, 48 - 36t:
    // it starts at 48 Hz and is down to 12 Hz after one second.
    rumble = std::sin(kTwoPi * (48 - 18 * t) * t);
    float env = std::min(1.0f, t / 0.003f) * std::exp(-t * 2.6f);
    s[i] = env * (lp * 1.2f + lp2 * 3.0f + 0.4f * rumble);
  }
  Edges(s, 0.004f);
  Normalise(s, 0.8f);
  return s;
}

std::vector<float> Touchdown() {
  std::vector<float> s = Silence(0.3f);
  Rng rng(77);
  float lp = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    lp += 0.08f * (rng.Range(-1, 1) - lp);
    // The pitch falls as 90 - 240t, from 90 Hz to 18 Hz at the end of the 0.3 s buffer. A much
    // longer buffer would take it through zero and up again.
    float thump = std::sin(kTwoPi * (90 - 120 * t) * t) * std::exp(-t * 18);
    float clank = (std::sin(kTwoPi * 620 * t) + 0.6f * std::sin(kTwoPi * 1330 * t)) * std::exp(-t * 30);
    s[i] = thump + 0.35f * clank + lp * std::exp(-t * 25) * 2;
  }
  Edges(s, 0.003f);
  Normalise(s, 0.7f);
  return s;
}

// The jets restart on every key-down, auto-repeats included, and a playing instance
// runs on to its end: a burn must outlast the desktop's first repeat delay (up to
// 0.7 s), then fade, so that the overlapping restarts of a held key join up. It rises
// from silence and ends in silence, so no restart clicks.
constexpr float kBurnSustain = 0.8f;   // seconds at full burn, past the longest repeat delay
constexpr float kBurnAttack = 0.012f;  // raised-cosine rise
constexpr float kBurnLevel = 0.32f;    // RMS of the full burn, over twice the loudest hum's

// Gain of a burn at time t: rise, slow settling from 1 to 0.85, then a cosine fade to zero at
// seconds. For a 1 s burn, t = 0.9 is halfway down the tail and gives 0.85 * 0.5 = 0.425. The tail
// needs seconds to be greater than kBurnSustain, since their difference is the divisor.
float BurnEnvelope(float t, float seconds) {
  if (t < kBurnAttack) return 0.5f - 0.5f * std::cos(kTwoPi * 0.5f * t / kBurnAttack);
  const float fall = 1.0f - 0.15f * std::min(t, kBurnSustain) / kBurnSustain;  // the flame settles a little
  if (t <= kBurnSustain) return fall;
  const float tail = std::min(1.0f, (t - kBurnSustain) / (seconds - kBurnSustain));
  return fall * (0.5f + 0.5f * std::cos(kTwoPi * 0.5f * tail));
}

// Soft saturation keeps the noise's rare peaks down; then the full burn is set to
// kBurnLevel.
void ShapeBurn(std::vector<float>& s, float seconds) {
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    // tanh leaves small values nearly unchanged and holds large ones below 0.5: an input of 1.0
    // becomes about 0.48. The envelope is applied afterwards, so the saturation does not distort
    // the shape of the fades.
    s[i] = 0.5f * std::tanh(s[i] / 0.5f) * BurnEnvelope(t, seconds);
  }
  double sum = 0;
  // The level is measured between rise and tail only, samples 264 to 17639, so burns of different
  // lengths come out equally loud. The buffer must reach past kBurnSustain and must not be silent
  // in that span, or the gain has no finite value.
  const size_t from = static_cast<size_t>(kBurnAttack * kRate), to = static_cast<size_t>(kBurnSustain * kRate);
  for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  const float gain = kBurnLevel / static_cast<float>(std::sqrt(sum / double(to - from)));
  for (float& v : s) v *= gain;
  // The last sample lies one step before seconds, where the envelope is tiny but not yet zero.
  s.back() = 0.0f;
}

// Side jets: a bright hiss with a slight flutter.
std::vector<float> JetHiss() {
  const float seconds = 1.0f;
  std::vector<float> s = Silence(seconds);
  Rng rng(313);
  float lp = 0, prev = 0, hp = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    // A low-pass followed by a high-pass leaves a band of noise. The high-pass works on the change
    // in lp, so prev may be updated only after hp has been computed.
    lp += 0.35f * (rng.Range(-1, 1) - lp);
    hp = 0.95f * (hp + lp - prev);
    prev = lp;
    s[i] = hp * (1.0f + 0.12f * std::sin(kTwoPi * 23 * t));
  }
  ShapeBurn(s, seconds);
  return s;
}

// Main engine: a deep roar with a hiss on top, so it carries over the hum.
std::vector<float> EngineRoar() {
  const float seconds = 1.05f;
  std::vector<float> s = Silence(seconds);
  Rng rng(991);
  float a = 0, b = 0, hiss = 0, prev = 0, hp = 0, dc = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float n = rng.Range(-1, 1);
    a += 0.06f * (n - a);
    // A second low-pass in series cuts the highs more steeply than one alone. It also lowers the
    // level, which the factor 4 below makes up for.
    b += 0.06f * (a - b);
    hiss += 0.25f * (n - hiss);
    hp = 0.9f * (hp + hiss - prev);
    prev = hiss;
    const float v = b * 4 + 0.2f * std::sin(kTwoPi * 62 * t) + 0.35f * hp;
    dc += 0.002f * (v - dc);  // no offset under the roar, so the rise starts at rest
    s[i] = v - dc;
  }
  ShapeBurn(s, seconds);
  return s;
}

// ---------------------------------------------------------------- MIDI

void PutVar(std::vector<std::uint8_t>& b, std::uint32_t v) {
  // Writes v in groups of 7 bits, highest group first, with the top bit set on all bytes but the
  // last. The groups are collected lowest first and then emitted in reverse: 480 becomes 83 60 in
  // hex, and 0 still yields one byte. Five bytes are enough for 32 bits.
  std::uint8_t tmp[5];
  int n = 0;
  tmp[n++] = v & 0x7F;
  while (v >>= 7) tmp[n++] = static_cast<std::uint8_t>((v & 0x7F) | 0x80);
  while (n) b.push_back(tmp[--n]);
}

// Ticks per quarter note, which is one beat in Song::Note.
constexpr int kPpqn = 480;

struct Song {
  std::vector<std::vector<MidiEvent>> tracks;
  // Grows the list on demand. A returned reference is invalid once a call with a higher index
  // resizes it.
  std::vector<MidiEvent>& Track(size_t i) {
    if (tracks.size() <= i) tracks.resize(i + 1);
    return tracks[i];
  }
  // Note on a channel, start and length in beats.
  void Note(size_t track, int ch, float beat, float len, int key, int vel) {
    auto tick = [](float b) { return static_cast<std::uint32_t>(std::lround(b * kPpqn)); };
    Track(track).push_back({tick(beat), {static_cast<std::uint8_t>(0x90 | ch), static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(vel)}});
    // The release comes one tick before the nominal end, so the same key can be struck again right
    // away: beat 1 with length 0.5 is on at 480 and off at 719. The end must round to at least
    // tick 1, or the unsigned subtraction wraps.
    Track(track).push_back({tick(beat + len) - 1, {static_cast<std::uint8_t>(0x80 | ch), static_cast<std::uint8_t>(key), 0}});
  }
  // Placed at tick 0, like Volume. Call both before adding notes to the track: the sort is stable,
  // so they then stay ahead of notes at tick 0.
  void Program(size_t track, int ch, int program) {
    Track(track).push_back({0, {static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(program)}});
  }
  void Volume(size_t track, int ch, int v) {
    Track(track).push_back({0, {static_cast<std::uint8_t>(0xB0 | ch), 7, static_cast<std::uint8_t>(v)}});
  }
};

Song Start(int bpm, const char* name) {
  Song s;
  // MIDI stores tempo as microseconds per quarter note: 100 bpm gives 600000, written below as the
  // bytes 09 27 C0.
  std::uint32_t us = 60000000u / static_cast<std::uint32_t>(bpm);
  auto& t = s.Track(0);
  // The name's length is written as a single byte, so the name must be shorter than 128 bytes.
  std::vector<std::uint8_t> title = {0xFF, 0x03, static_cast<std::uint8_t>(std::string(name).size())};
  for (const char* p = name; *p; ++p) title.push_back(static_cast<std::uint8_t>(*p));
  t.push_back({0, title});
  t.push_back({0, {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(us >> 16), static_cast<std::uint8_t>(us >> 8), static_cast<std::uint8_t>(us)}});
  // 4/4 time; the denominator is stored as a power of two, so 2 means 4.
  t.push_back({0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}});
  return s;
}

// Chords as root notes of the bars (A minor, F, C, G ...).
const int kTheme[16] = {57, 53, 48, 55, 57, 53, 50, 52, 57, 53, 48, 55, 50, 53, 52, 57};

std::vector<std::uint8_t> TitleTune() {
  Song s = Start(100, "Quarvend title");
  s.Program(1, 0, 89);  // warm pad
  s.Program(2, 1, 11);  // vibraphone
  s.Volume(1, 0, 90);
  s.Volume(2, 1, 80);
  const int roots[5] = {57, 53, 48, 55, 57};
  for (int bar = 0; bar < 5; ++bar) {
    int r = roots[bar];
    bool minor = bar == 0 || bar == 4;
    float len = bar == 4 ? 3.8f : 4.0f;
    for (int k : {0, minor ? 3 : 4, 7}) s.Note(1, 0, bar * 4.0f, len, r + k, 70);
    if (bar < 4)
      for (int i = 0; i < 8; ++i) {
        static const int arp[8] = {0, 7, 12, 16, 19, 16, 12, 7};
        // The arpeggio is written for major chords; in minor bars its third, 16, is lowered to 15.
        int k = arp[i] == 16 && minor ? 15 : arp[i];
        s.Note(2, 1, bar * 4.0f + i * 0.5f, 0.45f, r + 12 + k, 62 + (i == 0 ? 20 : 0));
      }
  }
  s.Note(2, 1, 16, 3.8f, 69 + 12, 80);
  return EncodeMidi(s.tracks, kPpqn);
}

std::vector<std::uint8_t> StartTune() {
  Song s = Start(100, "Quarvend theme");
  s.Program(1, 0, 81);  // saw lead
  s.Program(2, 1, 38);  // synth bass
  s.Program(3, 2, 89);  // pad
  s.Volume(1, 0, 88);
  s.Volume(2, 1, 100);
  s.Volume(3, 2, 70);
  // One row per bar and one MIDI key per beat; 0 is a rest. The single note of the last bar is
  // held for 3.9 beats.
  const int melody[16][4] = {{69, 72, 76, 74}, {72, 69, 65, 67}, {64, 67, 72, 71}, {67, 71, 74, 72},
                             {69, 72, 76, 79}, {77, 76, 74, 72}, {74, 72, 69, 72}, {71, 68, 64, 68},
                             {69, 72, 76, 74}, {72, 69, 65, 67}, {64, 67, 72, 71}, {67, 71, 74, 79},
                             {77, 74, 72, 74}, {72, 69, 65, 69}, {68, 71, 76, 71}, {69, 0, 0, 0}};
  for (int bar = 0; bar < 16; ++bar) {
    int r = kTheme[bar];
    bool minor = r == 57 || r == 50 || r == 52;
    float b0 = bar * 4.0f;
    for (int q = 0; q < 4; ++q)
      if (melody[bar][q]) s.Note(1, 0, b0 + q, bar == 15 ? 3.9f : 0.95f, melody[bar][q], q == 0 ? 96 : 84);
    // The bass plays eighths two octaves below the root, with every fourth one an octave higher:
    // root 57 gives 33, 33, 33, 45.
    for (int e = 0; e < 8; ++e) s.Note(2, 1, b0 + e * 0.5f, 0.4f, r - 24 + (e % 4 == 3 ? 12 : 0), 92);
    for (int k : {0, minor ? 3 : 4, 7}) s.Note(3, 2, b0, 3.95f, r + k, 60);
    // Drums on channel 10: kick on 1 and 3, snare on 2 and 4, closed hat on eighths.
    for (int q = 0; q < 4; ++q) s.Note(4, 9, b0 + q, 0.2f, q % 2 ? 38 : 36, q % 2 ? 80 : 100);
    for (int e = 0; e < 8; ++e) s.Note(4, 9, b0 + e * 0.5f, 0.1f, 42, 50);
  }
  return EncodeMidi(s.tracks, kPpqn);
}

std::vector<std::uint8_t> SuccessTune() {
  Song s = Start(100, "Quarvend success");
  s.Program(1, 0, 61);  // brass section
  s.Program(2, 1, 56);  // trumpet
  // Key, start and length, the last two in half beats. {64, 1, 1} sounds key 76 at beat 0.5 for
  // 0.45 beats.
  const int fanfare[][3] = {{60, 0, 1}, {64, 1, 1}, {67, 2, 1}, {72, 3, 3}};
  for (auto& n : fanfare) s.Note(2, 1, static_cast<float>(n[1]) * 0.5f, n[2] * 0.5f - 0.05f, n[0] + 12, 100);
  s.Note(2, 1, 2.0f, 0.45f, 79, 96);
  s.Note(2, 1, 2.5f, 3.4f, 84, 110);
  for (int k : {48, 52, 55, 60}) s.Note(1, 0, 2.5f, 3.4f, k + 12, 90);
  s.Note(3, 9, 2.5f, 0.5f, 49, 100);  // crash cymbal
  return EncodeMidi(s.tracks, kPpqn);
}

}  // namespace

std::vector<std::uint8_t> EncodeMidi(const std::vector<std::vector<MidiEvent>>& tracks, int ppqn) {
  std::vector<std::uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  b.push_back(static_cast<std::uint8_t>(tracks.size() >> 8));
  b.push_back(static_cast<std::uint8_t>(tracks.size()));
  b.push_back(static_cast<std::uint8_t>(ppqn >> 8));
  b.push_back(static_cast<std::uint8_t>(ppqn));
  for (auto events : tracks) {
    // The loop sorts its own copy of the track, so the caller's events keep their order. Time
    // differences are unsigned and need ascending ticks.
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& c) {
      if (a.tick != c.tick) return a.tick < c.tick;
      // Note-offs before note-ons at the same tick.
      auto rank = [](const MidiEvent& e) { return (e.bytes[0] & 0xF0) == 0x80 ? 0 : 1; };
      return rank(a) < rank(c);
    });
    std::vector<std::uint8_t> t;
    std::uint32_t now = 0;
    for (const MidiEvent& e : events) {
      PutVar(t, e.tick - now);
      now = e.tick;
      t.insert(t.end(), e.bytes.begin(), e.bytes.end());
    }
    // The end-of-track event closes the chunk. The body is built in t first because its length,
    // high byte first, must precede it.
    PutVar(t, 0);
    t.insert(t.end(), {0xFF, 0x2F, 0x00});
    b.insert(b.end(), {'M', 'T', 'r', 'k'});
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(t.size() >> (8 * i)));
    b.insert(b.end(), t.begin(), t.end());
  }
  return b;
}

void WriteSounds(Output& out) {
  // The rate given to EncodeWav must be the one the samples were computed with, or pitch and
  // duration shift.
  out.WriteBytes("wav\\bleep.wav", EncodeWav(Bleep(), kRate));
  out.WriteBytes("wav\\backg.wav", EncodeWav(Hum(), kRate));
  out.WriteBytes("wav\\boing.wav", EncodeWav(Boing(), kRate));
  out.WriteBytes("wav\\crash.wav", EncodeWav(Crash(), kRate));
  out.WriteBytes("wav\\tdown.wav", EncodeWav(Touchdown(), kRate));
  out.WriteBytes("wav\\thrust.wav", EncodeWav(JetHiss(), kRate));
  out.WriteBytes("wav\\thrustb.wav", EncodeWav(EngineRoar(), kRate));
  out.WriteBytes("wav\\vdctitle.mid", TitleTune());
  out.WriteBytes("wav\\qvstart.mid", StartTune());
  out.WriteBytes("wav\\qvsucc.mid", SuccessTune());
}

}  // namespace cg
