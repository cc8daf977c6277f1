// The objects behind the public interfaces: segments, audio paths and the
// performance with its mixer of playing instances.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/music/engine.h"
#include "platform/music/midi_reader.h"
#include "platform/music/synth.h"
#include "platform/os/os.h"

namespace music {

template <class Base>
class RefCounted : public Base {
 public:
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override {
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<std::uint32_t> refs_{1};
};

class SegmentImpl final : public RefCounted<Segment> {
 public:
  explicit SegmentImpl(std::shared_ptr<const WavSource> wave);
  explicit SegmentImpl(std::shared_ptr<const MidiSong> song);

  SegmentKind Kind() const override { return kind_; }
  Result SetRepeats(std::uint32_t repeats) override;
  Result MarkStandardMidi() override;
  Result DisableTempoTrack() override;
  Result Download(AudioPath* path) override;
  Result Unload(AudioPath* path) override;
  double LengthSeconds() const override;

  std::uint32_t repeats() const { return repeats_; }
  bool tempoDisabled() const { return tempoDisabled_; }
  const WavSource& wave() const { return *wave_; }
  const std::shared_ptr<const MidiSong>& song() const { return song_; }
  // The converted sound for a path, null when not downloaded to it; waits for its
  // conversion when that has not finished yet.
  std::shared_ptr<const WaveData> WaveFor(std::uint64_t pathId) const;
  bool DownloadedTo(std::uint64_t pathId) const;

 private:
  struct Downloaded {
    std::uint64_t pathId;
    std::shared_ptr<WaveJob> wave;  // null for MIDI
  };
  SegmentKind kind_;
  std::shared_ptr<const WavSource> wave_;  // shared with the conversions it is in
  std::shared_ptr<const MidiSong> song_;
  std::uint32_t repeats_ = 0;
  bool tempoDisabled_ = false;
  std::vector<Downloaded> downloads_;
};

struct PathCore {
  std::uint64_t id = 0;
  PerformanceImpl* owner = nullptr;
  std::uint32_t channels = 0;
  bool active = true;
  double level = 0.0;  // hundredths of a decibel
  double target = 0.0;
  double stepPerFrame = 0.0;
  bool synthTried = false;
  bool synthLoading = false;  // a loader thread is making the synthesiser
  std::unique_ptr<Synth> synth;
  std::vector<std::uint8_t> blockBusy;
  int nextBlock = 0;
  bool used = false;  // something was written into buffer in this block
  float buffer[2 * kMixBlock] = {};
};

class AudioPathImpl final : public RefCounted<AudioPath> {
 public:
  AudioPathImpl(PerformanceImpl* performance, std::shared_ptr<PathCore> core);
  ~AudioPathImpl() override;
  Result SetVolume(std::int32_t level, std::uint32_t durationMs) override;
  std::int32_t Volume() const override;
  PerformanceImpl* performance() const { return performance_; }
  const std::shared_ptr<PathCore>& core() const { return core_; }

 private:
  PerformanceImpl* performance_;
  std::shared_ptr<PathCore> core_;
};

class PerformanceImpl final : public RefCounted<Performance> {
 public:
  PerformanceImpl() = default;
  ~PerformanceImpl() override;

  Result AddNotificationType(NotificationType type) override;
  Result SetNotificationHandle(Event* event, std::int64_t minimumTime) override;
  Result InitAudio(const AudioConfig* config, PathType defaultPath, std::uint32_t channels,
                   std::uint32_t flags) override;
  Result CreateStandardAudioPath(PathType type, std::uint32_t channels, bool activate,
                                 AudioPath** out) override;
  Result PlaySegmentEx(Segment* segment, std::uint32_t flags, std::int64_t startTime, AudioPath* path) override;
  Result StopEx(Segment* segment, std::int64_t time, std::uint32_t flags) override;
  Result Stop(Segment* segment, std::int64_t time, std::uint32_t flags) override;
  Result IsPlaying(const Segment* segment) override;
  std::uint32_t InstanceCount(const Segment* segment) override;
  Result SetMasterTempo(double beatsPerMinute) override;
  Result GetNotification(Notification* out) override;
  Result CloseDown() override;
  std::uint32_t SampleRate() const override { return rate_; }
  Result Render(float* stereo, std::uint32_t frames) override;

  // Adds the next frames of every playing instance into stereo (output thread).
  void MixAdd(float* stereo, std::uint32_t frames);

  // Main thread, from AudioPath and Segment.
  void SetPathVolume(PathCore& core, std::int32_t level, std::uint32_t durationMs);
  void RemovePath(const std::shared_ptr<PathCore>& core);
  // Starts making the path's synthesiser on a loader thread when it has none; false when
  // there can be none (no SoundFont). MIDI stays silent on the path until it is ready.
  bool EnsureSynth(PathCore& core);

 private:
  struct Instance {
    SegmentImpl* segment = nullptr;  // holds a reference until handed to a notification
    std::shared_ptr<PathCore> path;
    bool primary = false;
    bool started = false;
    bool done = false;
    bool almostSent = false;
    bool infinite = false;
    std::uint32_t repeatsLeft = 0;
    // WAV
    std::shared_ptr<const WaveData> wave;  // null: silent
    std::uint64_t lengthFrames = 0;
    std::uint64_t position = 0;
    // MIDI
    std::shared_ptr<const MidiSong> song;
    bool tempoOff = false;
    bool awaitingSynth = false;  // held, from its start, until the path's synthesiser loaded
    int block = -1;  // channel block on the path's synthesiser, -1: silent
    double tick = 0.0;
    double seconds = 0.0;
    std::size_t nextEvent = 0;
  };

  void Notify(Instance& instance, NotificationOption option);
  void Finish(Instance& instance, NotificationOption option);
  void StopMatching(const Segment* segment);
  void RenderWave(Instance& instance, std::uint32_t frames);
  void RenderMidi(Instance& instance, std::uint32_t frames);
  void DropQueue();
  // Blocks until the path's synthesiser has loaded or failed to.
  void WaitForSynth(const PathCore& core);
  // A free channel block of the path's synthesiser for a tune downloaded to it, if any.
  void TakeBlock(Instance& instance);
  void JoinLoaders();

  std::mutex mutex_;
  std::condition_variable synthLoaded_;
  std::vector<os::Worker> loaders_;
  bool initialised_ = false;
  bool closed_ = false;
  bool attached_ = false;
  OutputMode mode_ = OutputMode::Manual;
  std::uint32_t rate_ = 48000;
  bool notifySegments_ = false;
  Event* event_ = nullptr;
  bool signalPending_ = false;
  double masterTempo_ = 120.0;
  std::deque<Notification> queue_;
  std::vector<std::shared_ptr<PathCore>> paths_;
  std::shared_ptr<PathCore> defaultPath_;
  std::vector<std::unique_ptr<Instance>> instances_;
  Limiter limiter_;
};

}  // namespace music
