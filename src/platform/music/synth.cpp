/*
 * Opens FluidSynth at run time, chooses the SoundFont for MIDI, and divides one synthesiser into
 * blocks of sixteen MIDI channels, so that several tunes can share it. The library's functions are
 * called through a table that is filled once and is read-only afterwards. The SoundFont path is
 * the override when one is set, otherwise the kept result of a single search. Synth::Create loads
 * such a path; events and resets then address one block, while rendering and the voice count cover
 * the whole synthesiser. The mutex here covers the SoundFont choice alone.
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
  std::mutex mutex;
  // Kept apart from the path because an empty override counts too: it means no SoundFont, and the
  // search is not consulted.
  bool overrideSet = false;
  std::string overridePath;
  // Storage behind the pointer that CurrentSoundFont returns.
  std::string current;
  bool searched = false;
  std::string found;
};

// The static is built on the first call, so a caller running during static initialisation still
// finds it constructed.
SoundFontChoice& Choice() {
  static SoundFontChoice choice;
  return choice;
}

// FluidSynth and the dozen libraries it needs are opened at the first synthesiser or
// SoundFont search, on the thread that needs them, not at the program's start.
struct Fluid {
  void* library = nullptr;
  // decltype takes just the type from the header and never evaluates the name, so the table
  // creates no link-time dependency on the library.
  decltype(&new_fluid_settings) newSettings;
  decltype(&delete_fluid_settings) deleteSettings;
  decltype(&fluid_settings_dupstr) settingsDupstr;
  decltype(&fluid_free) free;
  decltype(&fluid_settings_setnum) settingsSetnum;
  decltype(&fluid_settings_setint) settingsSetint;
  decltype(&fluid_set_log_function) setLogFunction;
  decltype(&new_fluid_synth) newSynth;
  decltype(&delete_fluid_synth) deleteSynth;
  decltype(&fluid_synth_sfload) sfload;
  decltype(&fluid_synth_set_channel_type) setChannelType;
  decltype(&fluid_synth_all_sounds_off) allSoundsOff;
  decltype(&fluid_synth_all_notes_off) allNotesOff;
  decltype(&fluid_synth_cc) cc;
  decltype(&fluid_synth_pitch_bend) pitchBend;
  decltype(&fluid_synth_program_change) programChange;
  decltype(&fluid_synth_noteon) noteon;
  decltype(&fluid_synth_noteoff) noteoff;
  decltype(&fluid_synth_key_pressure) keyPressure;
  decltype(&fluid_synth_channel_pressure) channelPressure;
  decltype(&fluid_synth_get_active_voice_count) activeVoiceCount;
  decltype(&fluid_synth_write_float) writeFloat;
  // Optional, unlike the entries above: it stays null when the symbol is not found, and the caller
  // tests for that.
  void (*ompSetNumThreads)(int) = nullptr;
};

// FluidSynth's level numbers rise as severity falls, so this test lets panics and errors through.
void LogToDebug(int level, const char* message, void*) {
  if (level <= FLUID_ERR) host::Debug("music: synthesiser: %s", message ? message : "");
}

template <typename F>
bool Find(void* library, const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(library, name));
  return *out != nullptr;
}

// Null when FluidSynth cannot be had (the reason goes to the debug output once).
const Fluid* TheFluid() {
  // The initialiser runs once even if several threads arrive together; the others wait for it. A
  // null result is kept as well, so a failed open is not tried again.
  static const Fluid* fluid = [] () -> const Fluid* {
    void* library = nullptr;
    // RTLD_NOW makes an unresolvable library fail here, where the next name can be tried, instead
    // of at some later call.
    for (const char* name : {"libfluidsynth.so.3", "libfluidsynth.so"}) {
      if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
    }
    if (library == nullptr) {
      host::Debug("music: FluidSynth cannot be opened (%s); MIDI plays silently", dlerror());
      return nullptr;
    }
    auto* f = new Fluid;
    f->library = library;
    // The chain stops at the first missing symbol, so dlerror below still describes that one.
    const bool all =
        Find(library, "new_fluid_settings", &f->newSettings) &&
        Find(library, "delete_fluid_settings", &f->deleteSettings) &&
        Find(library, "fluid_settings_dupstr", &f->settingsDupstr) && Find(library, "fluid_free", &f->free) &&
        Find(library, "fluid_settings_setnum", &f->settingsSetnum) &&
        Find(library, "fluid_settings_setint", &f->settingsSetint) &&
        Find(library, "fluid_set_log_function", &f->setLogFunction) &&
        Find(library, "new_fluid_synth", &f->newSynth) && Find(library, "delete_fluid_synth", &f->deleteSynth) &&
        Find(library, "fluid_synth_sfload", &f->sfload) &&
        Find(library, "fluid_synth_set_channel_type", &f->setChannelType) &&
        Find(library, "fluid_synth_all_sounds_off", &f->allSoundsOff) &&
        Find(library, "fluid_synth_all_notes_off", &f->allNotesOff) && Find(library, "fluid_synth_cc", &f->cc) &&
        Find(library, "fluid_synth_pitch_bend", &f->pitchBend) &&
        Find(library, "fluid_synth_program_change", &f->programChange) &&
        Find(library, "fluid_synth_noteon", &f->noteon) && Find(library, "fluid_synth_noteoff", &f->noteoff) &&
        Find(library, "fluid_synth_key_pressure", &f->keyPressure) &&
        Find(library, "fluid_synth_channel_pressure", &f->channelPressure) &&
        Find(library, "fluid_synth_get_active_voice_count", &f->activeVoiceCount) &&
        Find(library, "fluid_synth_write_float", &f->writeFloat);
    if (!all) {
      host::Debug("music: this FluidSynth lacks %s; MIDI plays silently", dlerror());
      delete f;
      dlclose(library);
      return nullptr;
    }
    // Searched in FluidSynth's own dependencies.
    Find(library, "omp_set_num_threads", &f->ompSetNumThreads);
    f->setLogFunction(FLUID_PANIC, LogToDebug, nullptr);
    f->setLogFunction(FLUID_ERR, LogToDebug, nullptr);
    // With a null handler FluidSynth drops messages of that level.
    f->setLogFunction(FLUID_WARN, nullptr, nullptr);
    f->setLogFunction(FLUID_INFO, nullptr, nullptr);
    f->setLogFunction(FLUID_DBG, nullptr, nullptr);
    return f;  // kept open for the program's life
  }();
  return fluid;
}

// FluidSynth reads a SoundFont's samples with a team of OpenMP threads as wide as the
// machine. The load already runs beside the main thread; a wide team, spinning once it is
// done, only takes cores from the renderer. The setting holds for the calling thread only.
void ReadSamplesOnThisThread(const Fluid& f) {
  if (f.ompSetNumThreads != nullptr) f.ompSetNumThreads(1);
}

constexpr const char* kDebianSoundFonts[] = {"/usr/share/sounds/sf2/default-GM.sf2",
                                              "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                              "/usr/share/sounds/sf2/TimGM6mb.sf2"};

// The first readable SoundFont the environment names, "" when none; an unreadable
// QUARVEND_SOUNDFONT is said when asked to.
std::string EnvironmentSoundFont(bool sayUnreadable) {
  const char* own = std::getenv("QUARVEND_SOUNDFONT");
  if (own && *own) {
    if (host::IsReadableFile(own)) return own;
    if (sayUnreadable) host::Debug("music: QUARVEND_SOUNDFONT names %s, which cannot be read", own);
  }
  if (const char* list = std::getenv("SDL_SOUNDFONTS")) {
    std::string all(list);
    std::size_t pos = 0;
    // A list without a further separator ends at its size, and pos then passes it. For
    // "a.sf2;b.sf2", 11 characters long, the pieces start at 0 and 6, and pos becomes 12, which
    // ends the loop.
    while (pos <= all.size()) {
      std::size_t next = all.find_first_of(":;", pos);
      if (next == std::string::npos) next = all.size();
      const std::string one = all.substr(pos, next - pos);
      if (!one.empty() && host::IsReadableFile(one)) return one;
      pos = next + 1;
    }
  }
  return "";
}

}  // namespace

// Tries the environment, then FluidSynth's own default, then the usual files, and accepts a path
// only if it is readable. FluidSynth is not opened when the environment settles it. It runs with
// the choice's mutex held by FindSoundFont, so it must not lock it again.
std::string SearchSoundFont() {
  std::string found = EnvironmentSoundFont(true);
  if (!found.empty()) return found;
  const Fluid* f = TheFluid();
  if (fluid_settings_t* settings = f ? f->newSettings() : nullptr) {
    char* value = nullptr;
    std::string fromSettings;
    // The string is a copy owned by the caller and has to go back through the library's own free
    // function.
    if (f->settingsDupstr(settings, "synth.default-soundfont", &value) == FLUID_OK && value) {
      fromSettings = value;
      f->free(value);
    }
    f->deleteSettings(settings);
    if (!fromSettings.empty() && host::IsReadableFile(fromSettings)) return fromSettings;
  }
  for (const char* path : kDebianSoundFonts) {
    if (host::IsReadableFile(path)) return path;
  }
  return "";
}

// Null removes the override and brings the search result back into force. Synthesisers already
// made keep the SoundFont they loaded.
void SetSoundFontOverride(const char* path) {
  SoundFontChoice& c = Choice();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.overrideSet = path != nullptr;
  c.overridePath = path ? path : "";
}

// The lock is held throughout the search, so a second thread waits for the result instead of
// searching too. An empty result is also kept, and later changes to the environment go unnoticed.
std::string FindSoundFont() {
  SoundFontChoice& c = Choice();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.overrideSet) return c.overridePath;
  if (!c.searched) {
    c.found = SearchSoundFont();
    c.searched = true;
  }
  return c.found;
}

// Answers from what is already known, then from plain file checks, and falls back on the full
// search, which may open FluidSynth, only when those find nothing.
bool SoundFontMayBeFound() {
  {
    // The lock ends with this scope because FindSoundFont below takes the same mutex, which is not
    // recursive.
    SoundFontChoice& c = Choice();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.overrideSet) return !c.overridePath.empty();
    if (c.searched) return !c.found.empty();
  }
  // Where the environment or a usual file has one, the search finds one.
  if (!EnvironmentSoundFont(false).empty()) return true;
  for (const char* path : kDebianSoundFonts)
    if (host::IsReadableFile(path)) return true;
  return !FindSoundFont().empty();
}

// The path is fetched before locking, since FindSoundFont locks too. The text returned is replaced
// by the next call, so a caller that needs it longer must copy it.
const char* CurrentSoundFont() {
  const std::string path = FindSoundFont();
  SoundFontChoice& c = Choice();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.current = path;
  return c.current.c_str();
}

namespace {
// Atomic, so the hook can be set on one thread and read on another without a lock.
std::atomic<SynthLoadHook> loadHook{nullptr};
}  // namespace

void SetSynthLoadHook(SynthLoadHook hook) { loadHook = hook; }
SynthLoadHook CurrentSynthLoadHook() { return loadHook.load(); }

struct Synth::Impl {
  const Fluid* f = nullptr;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
};

// Returns null on failure. Each early return after the object exists lets its destructor free
// whatever was made so far. The settings must be complete before newSynth, which sizes the
// synthesiser from them.
std::unique_ptr<Synth> Synth::Create(std::uint32_t sampleRate, int blocks, const std::string& soundFont) {
  if (soundFont.empty()) return nullptr;
  const Fluid* f = TheFluid();
  if (f == nullptr) return nullptr;
  std::unique_ptr<Synth> s(new Synth);
  s->impl_ = new Impl;
  s->blocks_ = blocks;
  Impl& m = *s->impl_;
  m.f = f;
  m.settings = f->newSettings();
  if (!m.settings) return nullptr;
  f->settingsSetnum(m.settings, "synth.sample-rate", double(sampleRate));
  // Three blocks give 48 channels, and channel 4 of block 2 is number 36.
  f->settingsSetint(m.settings, "synth.midi-channels", 16 * blocks);
  f->settingsSetint(m.settings, "synth.audio-channels", 1);
  f->settingsSetint(m.settings, "synth.audio-groups", 1);
  f->settingsSetint(m.settings, "synth.reverb.active", 0);
  f->settingsSetint(m.settings, "synth.chorus.active", 0);
  // The voices are shared by all blocks; when they run out, FluidSynth cuts sounding ones to make
  // room.
  f->settingsSetint(m.settings, "synth.polyphony", 128);
  f->settingsSetint(m.settings, "synth.cpu-cores", 1);
  f->settingsSetnum(m.settings, "synth.gain", 0.8);  // tunes sit a little below the effects
  // Only the samples of the instruments in use are in memory: a General MIDI SoundFont is
  // mostly instruments the tunes never select.
  f->settingsSetint(m.settings, "synth.dynamic-sample-loading", 1);
  m.synth = f->newSynth(m.settings);
  if (!m.synth) {
    host::Debug("music: the synthesiser could not be made");
    return nullptr;
  }
  // Has to run on the same thread as the load that follows.
  ReadSamplesOnThisThread(*f);
  if (f->sfload(m.synth, soundFont.c_str(), 1) == FLUID_FAILED) {
    host::Debug("music: cannot load the SoundFont %s; MIDI plays silently", soundFont.c_str());
    return nullptr;
  }
  // Index 9 in each block is MIDI's percussion channel: 9, 25 and 41 for three blocks. The types
  // are set before the resets, whose program change depends on them.
  for (int chan = 0; chan < 16 * blocks; ++chan)
    f->setChannelType(m.synth, chan, chan % 16 == 9 ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
  for (int b = 0; b < blocks; ++b) s->ResetBlock(b);
  return s;
}

// The synthesiser goes before the settings it was made from. Either may be null after a failed
// Create.
Synth::~Synth() {
  if (!impl_) return;
  if (impl_->synth) impl_->f->deleteSynth(impl_->synth);
  if (impl_->settings) impl_->f->deleteSettings(impl_->settings);
  delete impl_;
}

// Gives the next tune a fresh start. Resetting the controllers leaves volume, pan, bank and
// program alone, so these are set one by one, the bank before the program change that uses it.
void Synth::ResetBlock(int block) {
  const Fluid& f = *impl_->f;
  fluid_synth_t* s = impl_->synth;
  for (int c = 0; c < 16; ++c) {
    const int chan = block * 16 + c;
    f.allSoundsOff(s, chan);
    f.cc(s, chan, 121, 0);  // reset controllers
    f.cc(s, chan, 0, 0);    // bank 0
    f.cc(s, chan, 32, 0);
    f.cc(s, chan, 7, 100);  // volume
    f.cc(s, chan, 10, 64);  // pan centre
    f.cc(s, chan, 11, 127);
    // The middle of the 0 to 16383 range, meaning no bend.
    f.pitchBend(s, chan, 8192);
    f.programChange(s, chan, 0);
  }
}

// Lets notes die away through their release phase. The pedal must go up as well, or it would hold
// them after the notes are off.
void Synth::ReleaseBlock(int block) {
  for (int c = 0; c < 16; ++c) {
    impl_->f->cc(impl_->synth, block * 16 + c, 64, 0);  // sustain off
    impl_->f->allNotesOff(impl_->synth, block * 16 + c);
  }
}

// Cuts the voices at once, with no release phase; programs and controllers stay as they were.
void Synth::SilenceBlock(int block) {
  for (int c = 0; c < 16; ++c) impl_->f->allSoundsOff(impl_->synth, block * 16 + c);
}

// The low four bits of the status pick the channel within the block: status 0x93 on block 2 is a
// note-on for channel 35. System messages (0xF0 and up) match no case and are ignored.
void Synth::Send(int block, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  const Fluid& f = *impl_->f;
  fluid_synth_t* s = impl_->synth;
  const int chan = block * 16 + (status & 0x0F);
  switch (status & 0xF0) {
    case 0x80:
      f.noteoff(s, chan, data1);
      break;
    case 0x90:
      // MIDI treats a note-on with zero velocity as a note-off.
      if (data2 == 0)
        f.noteoff(s, chan, data1);
      else
        f.noteon(s, chan, data1, data2);
      break;
    case 0xA0:
      f.keyPressure(s, chan, data1, data2);
      break;
    case 0xB0:
      f.cc(s, chan, data1, data2);
      break;
    case 0xC0:
      f.programChange(s, chan, data1);
      break;
    case 0xD0:
      f.channelPressure(s, chan, data1);
      break;
    case 0xE0:
      // Two seven-bit halves, low one first: data 0 and 64 give 8192, the centre.
      f.pitchBend(s, chan, data1 | (data2 << 7));
      break;
  }
}

// Counts voices of every block, including released ones still fading.
bool Synth::Sounding() const { return impl_->f->activeVoiceCount(impl_->synth) > 0; }

// Both channels go to one interleaved buffer, left at offset 0 and right at 1, with a stride of 2,
// so frame 3 fills elements 6 and 7. The buffer needs 2 * frames floats, and its contents are
// overwritten, not added to.
void Synth::Render(float* stereo, int frames) {
  impl_->f->writeFloat(impl_->synth, frames, stereo, 0, 2, stereo, 1, 2);
}

}  // namespace music
