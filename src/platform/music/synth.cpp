/*
 * Chooses a SoundFont file and drives a FluidSynth instance whose MIDI channels are divided into
 * blocks of 16. The path comes from an override or a cached search, both kept in one mutex-guarded
 * object, and goes to Synth::Create, which sets FluidSynth up and loads the file. After that Send
 * feeds channel messages to one block and Render pulls the mix of all blocks. The block number is
 * used as given, so callers must keep it between 0 and Blocks() - 1.
 */
#include "platform/music/synth.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/music/host.h"
#include "platform/music/music.h"

namespace music {
namespace {

// Reached before main as well (the game starts its audio from a static object).
struct SoundFontChoice {
  // Guards the fields below. FindSoundFont holds it through the whole search, so threads that
  // arrive together wait for one result.
  std::mutex mutex;
  bool overrideSet = false;
  std::string overridePath;
  // Backs the pointer CurrentSoundFont returns, which is good only until the next call assigns
  // this again.
  std::string current;
  bool searched = false;
  std::string found;
};

SoundFontChoice& Choice() {
  static SoundFontChoice choice;
  return choice;
}

void LogToDebug(int level, const char* message, void*) {
  // FluidSynth numbers its levels from the most serious up, so this passes panics and errors.
  if (level <= FLUID_ERR) host::Debug("music: synthesiser: %s", message ? message : "");
}

void QuietLogs() {
  static std::once_flag once;
  std::call_once(once, [] {
    fluid_set_log_function(FLUID_PANIC, LogToDebug, nullptr);
    fluid_set_log_function(FLUID_ERR, LogToDebug, nullptr);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  });
}

// FluidSynth reads a SoundFont's samples with a team of OpenMP threads as wide as the
// machine. The load already runs beside the main thread; a wide team, spinning once it is
// done, only takes cores from the renderer. The setting holds for the calling thread only.
void ReadSamplesOnThisThread() {
  using SetThreads = void (*)(int);
  // Looked up at run time to avoid linking against OpenMP; when no such runtime is loaded the
  // lookup gives null and nothing is set.
  if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
}

}  // namespace

std::string SearchSoundFont() {
  const char* own = std::getenv("QUARVEND_SOUNDFONT");
  if (own && *own) {
    if (host::IsReadableFile(own)) return own;
    host::Debug("music: QUARVEND_SOUNDFONT names %s, which cannot be read", own);
  }
  if (const char* list = std::getenv("SDL_SOUNDFONTS")) {
    std::string all(list);
    std::size_t pos = 0;
    // For "a:b" the pieces are "a" (pos 0, next 1) and "b" (pos 2, next 3), then pos 4 ends the
    // loop. A trailing separator yields an empty piece, which is skipped.
    while (pos <= all.size()) {
      std::size_t next = all.find_first_of(":;", pos);
      if (next == std::string::npos) next = all.size();
      const std::string one = all.substr(pos, next - pos);
      if (!one.empty() && host::IsReadableFile(one)) return one;
      pos = next + 1;
    }
  }
  QuietLogs();
  if (fluid_settings_t* settings = new_fluid_settings()) {
    char* value = nullptr;
    std::string fromSettings;
    // The returned string is a copy owned by the caller, so it is moved into a std::string and
    // freed here.
    if (fluid_settings_dupstr(settings, "synth.default-soundfont", &value) == FLUID_OK && value) {
      fromSettings = value;
      fluid_free(value);
    }
    delete_fluid_settings(settings);
    if (!fromSettings.empty() && host::IsReadableFile(fromSettings)) return fromSettings;
  }
  for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                           "/usr/share/sounds/sf2/TimGM6mb.sf2"}) {
    if (host::IsReadableFile(path)) return path;
  }
  return "";
}

void SetSoundFontOverride(const char* path) {
  SoundFontChoice& c = Choice();
  std::lock_guard<std::mutex> lock(c.mutex);
  // Null removes the override, and FindSoundFont goes back to the cached search result.
  c.overrideSet = path != nullptr;
  c.overridePath = path ? path : "";
}

std::string FindSoundFont() {
  SoundFontChoice& c = Choice();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.overrideSet) return c.overridePath;
  // A search that found nothing is remembered too, so a SoundFont installed later is not noticed
  // through this function. The search runs under the lock and must not call back into anything
  // that takes it.
  if (!c.searched) {
    c.found = SearchSoundFont();
    c.searched = true;
  }
  return c.found;
}

const char* CurrentSoundFont() {
  // FindSoundFont takes the same non-recursive mutex, so it has to finish before the lock below.
  const std::string path = FindSoundFont();
  SoundFontChoice& c = Choice();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.current = path;
  return c.current.c_str();
}

namespace {
std::atomic<SynthLoadHook> loadHook{nullptr};
}  // namespace

void SetSynthLoadHook(SynthLoadHook hook) { loadHook = hook; }
SynthLoadHook CurrentSynthLoadHook() { return loadHook.load(); }

struct Synth::Impl {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
};

// Each early return destroys the half-built object, and the destructor copes with whichever
// handles are still null.
std::unique_ptr<Synth> Synth::Create(std::uint32_t sampleRate, int blocks, const std::string& soundFont) {
  if (soundFont.empty()) return nullptr;
  QuietLogs();
  std::unique_ptr<Synth> s(new Synth);
  s->impl_ = new Impl;
  s->blocks_ = blocks;
  Impl& m = *s->impl_;
  m.settings = new_fluid_settings();
  if (!m.settings) return nullptr;
  fluid_settings_setnum(m.settings, "synth.sample-rate", double(sampleRate));
  // Block b owns channels 16 * b to 16 * b + 15; four blocks make 64 channels, with block 2
  // starting at 32. The polyphony limit below is shared by all of them.
  fluid_settings_setint(m.settings, "synth.midi-channels", 16 * blocks);
  fluid_settings_setint(m.settings, "synth.audio-channels", 1);
  fluid_settings_setint(m.settings, "synth.audio-groups", 1);
  fluid_settings_setint(m.settings, "synth.reverb.active", 0);
  fluid_settings_setint(m.settings, "synth.chorus.active", 0);
  fluid_settings_setint(m.settings, "synth.polyphony", 128);
  fluid_settings_setint(m.settings, "synth.cpu-cores", 1);
  fluid_settings_setnum(m.settings, "synth.gain", 0.8);  // tunes sit a little below the effects
  m.synth = new_fluid_synth(m.settings);
  if (!m.synth) {
    host::Debug("music: the synthesiser could not be made");
    return nullptr;
  }
  // Has to come before the load and on the same thread, since the load is what starts the team.
  ReadSamplesOnThisThread();
  if (fluid_synth_sfload(m.synth, soundFont.c_str(), 1) == FLUID_FAILED) {
    host::Debug("music: cannot load the SoundFont %s; MIDI plays silently", soundFont.c_str());
    return nullptr;
  }
  // The tenth channel of each block is for drums, such as 9 and 25. The types are set before
  // ResetBlock because its program change picks a preset according to them.
  for (int chan = 0; chan < 16 * blocks; ++chan)
    fluid_synth_set_channel_type(m.synth, chan, chan % 16 == 9 ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
  for (int b = 0; b < blocks; ++b) s->ResetBlock(b);
  return s;
}

Synth::~Synth() {
  if (!impl_) return;
  // The synthesiser refers to its settings, so it goes first.
  if (impl_->synth) delete_fluid_synth(impl_->synth);
  if (impl_->settings) delete_fluid_settings(impl_->settings);
  delete impl_;
}

// Sounds are cut first so that the new controller values are not heard on old notes. Controller
// 121 leaves volume, pan and bank alone, hence the explicit values, and the bank is set before the
// program change that applies it. 8192 is the middle of the 14-bit bend range.
void Synth::ResetBlock(int block) {
  fluid_synth_t* s = impl_->synth;
  for (int c = 0; c < 16; ++c) {
    const int chan = block * 16 + c;
    fluid_synth_all_sounds_off(s, chan);
    fluid_synth_cc(s, chan, 121, 0);  // reset controllers
    fluid_synth_cc(s, chan, 0, 0);    // bank 0
    fluid_synth_cc(s, chan, 32, 0);
    fluid_synth_cc(s, chan, 7, 100);  // volume
    fluid_synth_cc(s, chan, 10, 64);  // pan centre
    fluid_synth_cc(s, chan, 11, 127);
    fluid_synth_pitch_bend(s, chan, 8192);
    fluid_synth_program_change(s, chan, 0);
  }
}

// A held sustain pedal would keep notes ringing after their note-offs, so it is lifted as well.
void Synth::ReleaseBlock(int block) {
  for (int c = 0; c < 16; ++c) {
    fluid_synth_cc(impl_->synth, block * 16 + c, 64, 0);  // sustain off
    fluid_synth_all_notes_off(impl_->synth, block * 16 + c);
  }
}

// Cuts voices without a release phase, but unlike ResetBlock keeps programs and controllers.
void Synth::SilenceBlock(int block) {
  for (int c = 0; c < 16; ++c) fluid_synth_all_sounds_off(impl_->synth, block * 16 + c);
}

// The low half of the status byte is the channel within the block and the high half the message
// kind: block 2 with 0x93 is a note-on for channel 35. System messages (0xF0 and up) match no case
// and are ignored.
void Synth::Send(int block, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  fluid_synth_t* s = impl_->synth;
  const int chan = block * 16 + (status & 0x0F);
  switch (status & 0xF0) {
    case 0x80:
      fluid_synth_noteoff(s, chan, data1);
      break;
    case 0x90:
      // MIDI defines a note-on with velocity 0 as a note-off.
      if (data2 == 0)
        fluid_synth_noteoff(s, chan, data1);
      else
        fluid_synth_noteon(s, chan, data1, data2);
      break;
    case 0xA0:
      fluid_synth_key_pressure(s, chan, data1, data2);
      break;
    case 0xB0:
      fluid_synth_cc(s, chan, data1, data2);
      break;
    case 0xC0:
      fluid_synth_program_change(s, chan, data1);
      break;
    case 0xD0:
      fluid_synth_channel_pressure(s, chan, data1);
      break;
    case 0xE0:
      // Two 7-bit halves, low one first: data1 0 and data2 64 give 8192, no bend.
      fluid_synth_pitch_bend(s, chan, data1 | (data2 << 7));
      break;
  }
}

// Counts voices of every block, including those still fading out after their note-off.
bool Synth::Sounding() const { return fluid_synth_get_active_voice_count(impl_->synth) > 0; }

// Left goes to even and right to odd indexes, so stereo needs room for 2 * frames floats. The old
// contents are overwritten, not added to.
void Synth::Render(float* stereo, int frames) {
  fluid_synth_write_float(impl_->synth, frames, stereo, 0, 2, stereo, 1, 2);
}

}  // namespace music
