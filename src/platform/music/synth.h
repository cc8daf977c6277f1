// A FluidSynth synthesiser behind a small face (the library is opened at its first use): blocks of 16 MIDI channels, one per
// playing tune, rendered as interleaved stereo floats.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace music {

// The General MIDI SoundFont to load ("" when there is none): the override when one is
// set, else the result of the first search.
std::string FindSoundFont();
// Searches again: QUARVEND_SOUNDFONT, each of SDL_SOUNDFONTS (split at ':' or ';'),
// FluidSynth's synth.default-soundfont, then the usual Debian files.
std::string SearchSoundFont();
// Whether FindSoundFont will find one; opens FluidSynth only when neither the environment
// nor a usual file has one, so that where they do the library opens on the loader thread.
bool SoundFontMayBeFound();

// Tests: a function the loader thread runs before it loads a SoundFont (null: none).
using SynthLoadHook = void (*)();
void SetSynthLoadHook(SynthLoadHook hook);
SynthLoadHook CurrentSynthLoadHook();

class Synth {
 public:
  // Loads the SoundFont; null when it cannot (the reason goes to the debug output).
  static std::unique_ptr<Synth> Create(std::uint32_t sampleRate, int blocks, const std::string& soundFont);
  ~Synth();

  int Blocks() const { return blocks_; }
  // Puts a block's channels back to their power-on state and silences them.
  void ResetBlock(int block);
  // Lets the block's sounding notes go into their release.
  void ReleaseBlock(int block);
  void SilenceBlock(int block);
  void Send(int block, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
  bool Sounding() const;
  void Render(float* stereo, int frames);

 private:
  Synth() = default;
  struct Impl;
  Impl* impl_ = nullptr;
  int blocks_ = 0;
};

}  // namespace music
