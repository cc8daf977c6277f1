#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/music/engine.h"

namespace music {
namespace {

std::atomic<ConversionHook> conversionHook{nullptr};

// Up to kWorkers threads, started as jobs come and kept until exit. The queue holds
// jobs weakly: one whose segment let it go before it began is never converted.
// One is enough: the game's seven sounds are ready about 12 ms after their downloads,
// long before the first play, and more workers slow the main thread's own cold start.
constexpr std::size_t kWorkers = 1;

class Converter {
 public:
  void Submit(const std::shared_ptr<WaveJob>& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;  // at exit: the job is made by whoever asks for it
    queue_.push_back(job);
    if (idle_ == 0 && workers_.size() < kWorkers) {
      workers_.emplace_back([this] { Work(); });
    } else {
      changed_.notify_one();
    }
  }

  // Joins the workers; a job one of them runs is finished first, the queued ones are
  // left to their owners.
  void Stop() {
    std::vector<std::thread> workers;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
      queue_.clear();
      workers.swap(workers_);
    }
    changed_.notify_all();
    for (std::thread& t : workers) t.join();
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      ++idle_;
      changed_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
      --idle_;
      if (stopped_) return;
      std::weak_ptr<WaveJob> next = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      if (std::shared_ptr<WaveJob> job = next.lock()) job->Run();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::weak_ptr<WaveJob>> queue_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool stopped_ = false;
};

// Joins the workers at exit, before the libraries they use go away.
struct ConverterStop {
  Converter* converter;
  ~ConverterStop() { converter->Stop(); }
};

Converter& TheConverter() {
  // Never freed, so a download during a later static destructor still finds it.
  static Converter* converter = new Converter;
  static ConverterStop stop{converter};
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
