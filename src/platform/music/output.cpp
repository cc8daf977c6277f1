#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/music/engine.h"
#include "platform/music/host.h"
#include "platform/music/performance.h"
#include "platform/os/os.h"

namespace music {

void Limiter::SetRate(std::uint32_t rate) {
  // Recovers by about 60 dB a second.
  release_ = float(std::exp(-1.0 / (0.15 * double(rate ? rate : 48000))));
}

// The envelope follows the louder channel and jumps to a new peak at once, so the frame that
// exceeds the threshold is already scaled down to it. If kThreshold were 0.8, a peak of 1.6 would
// give a gain of 0.5, applied to both channels to keep the stereo balance.
void Limiter::Process(float* stereo, std::uint32_t frames) {
  float env = envelope_;
  for (std::uint32_t i = 0; i < frames; ++i) {
    float& l = stereo[2 * i];
    float& r = stereo[2 * i + 1];
    // An infinity let into the envelope would stay there, since multiplying by release_ does not
    // shrink it, and the gain would be zero from then on.
    if (!std::isfinite(l)) l = 0.0f;
    if (!std::isfinite(r)) r = 0.0f;
    const float peak = std::max(std::fabs(l), std::fabs(r));
    env = std::max(peak, env * release_);
    if (env > kThreshold) {
      const float g = kThreshold / env;
      l *= g;
      r *= g;
    }
  }
  envelope_ = env < 1e-9f ? 0.0f : env;
}

struct Output::State {
  std::mutex mutex;
  std::vector<PerformanceImpl*> performances;
  bool running = false;
  std::uint32_t rate = 48000;
  bool sdlAudio = false;
  SDL_AudioDeviceID device = 0;  // the driver's while it runs; it closes the device as it ends
  os::Worker driver;
  std::atomic<bool> driverRunning{false};
  Limiter limiter;
};

Output::Output() : state_(new State) {}

Output& Output::Get() {
  // Never destroyed: performances left open at exit keep a valid output.
  static Output* output = new Output;
  return *output;
}

namespace {

// ALSA reports a missing or broken sound set-up on standard error by itself; here it goes
// to the debug output with the rest of the layer's notes.
void AlsaMessage(const char* file, int line, const char* function, int err, const char* format,
                 ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  host::Debug("music: ALSA %s:%d %s: %s (%d)", file, line, function, text, err);
}

void DeviceCallback(void* user, Uint8* stream, int length) {
  static_cast<Output*>(user)->Mix(reinterpret_cast<float*>(stream), std::uint32_t(length) / 8);
}

}  // namespace

bool Output::Attach(PerformanceImpl* performance, OutputMode mode, std::uint32_t* rate) {
  State& s = *state_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.running) {
      *rate = s.rate;
      s.performances.push_back(performance);
      return true;
    }
  }
  s.rate = *rate;
  s.limiter.SetRate(s.rate);
  if (mode == OutputMode::Device) {
    snd_lib_error_set_handler(AlsaMessage);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      host::Debug("music: no sound output (%s); mixing on a clock", SDL_GetError());
    } else {
      s.sdlAudio = true;
      SDL_AudioSpec want{};
      want.freq = int(s.rate);
      want.format = AUDIO_F32SYS;
      want.channels = 2;
      want.samples = 1024;
      want.callback = DeviceCallback;
      want.userdata = this;
      SDL_AudioSpec have{};
      s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (s.device == 0) host::Debug("music: no sound device (%s); mixing on a clock", SDL_GetError());
    }
  }
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.performances.push_back(performance);
    s.running = true;
  }
  if (s.device) SDL_PauseAudioDevice(s.device, 0);
  // The driver thread mixes on a clock when there is no device, and watches the device
  // so that the mix goes on by the clock when it goes away (a headset pulled out).
  s.driverRunning = true;
  s.driver = os::Worker([this] {
    State& st = *state_;
    std::vector<float> scratch(2 * 1024);
    auto start = std::chrono::steady_clock::now();
    std::uint64_t done = 0;
    int ticks = 0;
    while (st.driverRunning) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (st.device) {
        if (++ticks % 50 == 0 && SDL_GetAudioDeviceStatus(st.device) == SDL_AUDIO_STOPPED) {
          host::Debug("music: the sound device stopped; mixing on a clock");
          SDL_CloseAudioDevice(st.device);
          st.device = 0;
          start = std::chrono::steady_clock::now();
          done = 0;
        }
        continue;
      }
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const std::uint64_t due = std::uint64_t(elapsed * st.rate);
      if (due > done + st.rate) done = due - st.rate;  // after a stall, catch up one second at most
      while (done < due && st.driverRunning) {
        const std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(1024, due - done));
        Mix(scratch.data(), n);
        done += n;
      }
    }
    if (st.device) SDL_CloseAudioDevice(st.device);
    st.device = 0;
  }, [this] { state_->driverRunning = false; });
  *rate = s.rate;
  return true;
}

void Output::Detach(PerformanceImpl* performance) {
  State& s = *state_;
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = std::find(s.performances.begin(), s.performances.end(), performance);
    if (it == s.performances.end()) return;
    s.performances.erase(it);
    last = s.performances.empty();
    if (last) s.running = false;
  }
  if (!last) return;
  s.driverRunning = false;
  s.driver.Join();
  if (s.device) SDL_CloseAudioDevice(s.device);  // when no driver could start
  s.device = 0;
  if (s.sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s.sdlAudio = false;
}

void Output::Mix(float* stereo, std::uint32_t frames) {
  State& s = *state_;
  std::memset(stereo, 0, sizeof(float) * 2 * frames);
  std::lock_guard<std::mutex> lock(s.mutex);
  for (PerformanceImpl* p : s.performances) p->MixAdd(stereo, frames);
  s.limiter.Process(stereo, frames);
}

}  // namespace music
