// Inside the engine: the converted sound of a WAV segment, the limiter on the final
// mix and the process-wide output that drives every performance not in manual mode.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/music/music.h"
#include "platform/music/wav_reader.h"

namespace music {

constexpr std::uint32_t kMixBlock = 64;         // frames mixed between MIDI event checks
constexpr double kAlmostEndLead = 0.25;         // seconds before the final end
constexpr std::size_t kNotificationLimit = 1024;  // start, loop and almost-end beyond this are dropped

struct WaveData {
  std::uint32_t rate = 0;
  std::uint64_t frames = 0;
  std::uint32_t channels = 2;  // 1: one sample a frame, which the mix puts on both sides
  std::vector<float> samples;  // frames * channels, interleaved
};

// Resamples with libsoxr (a file at the rate already is copied sample for sample); stereo
// stays stereo, anything else becomes its first channel alone.
std::shared_ptr<const WaveData> ConvertWave(const PcmData& source, std::uint32_t rate);

// A WAV segment's sound as loaded: the file's own samples, which each conversion decodes.
struct WavSource {
  WavLayout layout;
  std::vector<std::uint8_t> bytes;  // layout.offset counts from their start
  const std::uint8_t* Samples() const { return bytes.data() + layout.offset; }
};

// A WAV's conversion to one rate, made by a worker thread. A job let go of before a
// worker took it is dropped; one let go of while it runs finishes and is discarded.
class WaveJob {
 public:
  WaveJob(std::shared_ptr<const WavSource> source, std::uint32_t rate);
  std::uint32_t rate() const { return rate_; }
  // The converted sound: waits for the worker converting it, or converts it here when
  // no worker has taken it yet.
  std::shared_ptr<const WaveData> Get();
  // Converts unless someone already has or is (the workers, and Get).
  void Run();

 private:
  enum class State { Queued, Running, Done };
  std::mutex mutex_;
  std::condition_variable done_;
  State state_ = State::Queued;
  std::shared_ptr<const WavSource> source_;  // until the conversion starts
  const std::uint32_t rate_;
  std::shared_ptr<const WaveData> wave_;
};

// Queues a conversion for the worker threads and returns at once.
std::shared_ptr<WaveJob> StartConversion(std::shared_ptr<const WavSource> source, std::uint32_t rate);

// Tests: a function each conversion runs first, on the thread that makes it (null: none).
using ConversionHook = void (*)();
void SetConversionHook(ConversionHook hook);

// Frames of the source at the given rate, rounded up.
std::uint64_t ConvertedFrames(std::uint64_t frames, std::uint32_t from, std::uint32_t to);

// Hundredths of a decibel to a linear gain; -9600 and below is silence.
float LevelToGain(double level);

// Peak limiter with instant attack: its output never goes beyond the threshold.
class Limiter {
 public:
  void SetRate(std::uint32_t rate);
  void Process(float* stereo, std::uint32_t frames);

 private:
  float envelope_ = 0.0f;
  float release_ = 0.9998f;
  static constexpr float kThreshold = 0.98f;
};

class PerformanceImpl;

// The process-wide sound output: an SDL device, or a clock thread when no device
// opens, summing every attached performance.
class Output {
 public:
  static Output& Get();
  // Joins the running output or starts one; *rate becomes the output's rate.
  bool Attach(PerformanceImpl* performance, OutputMode mode, std::uint32_t* rate);
  void Detach(PerformanceImpl* performance);
  void Mix(float* stereo, std::uint32_t frames);

 private:
  struct State;
  State* state_ = nullptr;
  Output();
};

}  // namespace music
