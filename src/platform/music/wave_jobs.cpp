#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/music/engine.h"
#include "platform/os/os.h"

namespace music {
namespace {

std::atomic<ConversionHook> conversionHook{nullptr};

// One worker at a time, started when a job comes and none is running; it ends when the
// queue is empty. The queue holds jobs weakly: one whose segment let it go before it began
// is never converted. One is enough: the game's seven sounds are ready about 12 ms after
// their downloads, long before the first play, and more only slow the main thread's start.
class Converter {
 public:
  void Submit(const std::shared_ptr<WaveJob>& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(job);
    if (running_) return;
    worker_ = os::Worker([this] { Work(); }, [this] { Stop(); }, os::Worker::Priority::Background);
    // Without a worker (the program is ending) the job is made by whoever asks for it.
    running_ = static_cast<bool>(worker_);
    if (!running_) queue_.clear();
  }

 private:
  // At exit: the job in hand is finished, the queued ones are left to their owners.
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!queue_.empty()) {
      std::weak_ptr<WaveJob> next = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      if (std::shared_ptr<WaveJob> job = next.lock()) job->Run();
      lock.lock();
    }
    running_ = false;
  }

  std::mutex mutex_;
  std::deque<std::weak_ptr<WaveJob>> queue_;
  bool running_ = false;
  os::Worker worker_;  // joined when replaced: by then its work has ended
};

Converter& TheConverter() {
  // Never freed, so a download during a later static destructor still finds it.
  static Converter* converter = new Converter;
  return *converter;
}

}  // namespace

void SetConversionHook(ConversionHook hook) { conversionHook = hook; }

WaveJob::WaveJob(std::shared_ptr<const WavSource> source, std::uint32_t rate)
    : source_(std::move(source)), rate_(rate) {}

void WaveJob::Run() {
  std::shared_ptr<const WavSource> source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != State::Queued) return;
    state_ = State::Running;
    source = std::move(source_);
  }
  if (ConversionHook hook = conversionHook.load()) hook();
  PcmData pcm;
  DecodeWav(source->layout, source->Samples(), &pcm);
  source.reset();
  std::shared_ptr<const WaveData> wave = ConvertWave(pcm, rate_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wave_ = std::move(wave);
    state_ = State::Done;
  }
  done_.notify_all();
}

std::shared_ptr<const WaveData> WaveJob::Get() {
  Run();  // still queued: made here rather than waited for
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return state_ == State::Done; });
  return wave_;
}

std::shared_ptr<WaveJob> StartConversion(std::shared_ptr<const WavSource> source, std::uint32_t rate) {
  auto job = std::make_shared<WaveJob>(std::move(source), rate);
  TheConverter().Submit(job);
  return job;
}

}  // namespace music
