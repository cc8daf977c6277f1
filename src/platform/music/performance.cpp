/*
 * Plays segments and mixes them into stereo float blocks. PlaySegmentEx turns a segment and a path
 * into an instance. MixAdd, reached from Output::Mix or Render, walks the instances up to 64
 * frames at a time: they add samples to their path's buffer or send events to its synthesiser, and
 * the path buffers are then scaled by volume into the output. Callers, mixer and SoundFont loaders
 * share this state under mutex_, which Finish, Notify, StopMatching and TakeBlock expect to be
 * held already. InitAudio must succeed before paths or plays are accepted, and CloseDown ends both
 * for good.
 */
#include "platform/music/performance.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>

#include "platform/music/host.h"

namespace music {
namespace {

std::mutex configMutex;
AudioConfig defaultConfig;
// Ids are unique across performances and start at 1; segments are asked by path id for their
// converted wave and whether they were downloaded.
std::atomic<std::uint64_t> nextPathId{1};

class EventImpl final : public Event {
 public:
  bool Wait(std::uint32_t milliseconds) override {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers a Signal that came before the wait as well as spurious wake-ups; 0
    // milliseconds just polls the flag.
    if (!signalled_ && milliseconds)
      changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return signalled_; });
    const bool was = signalled_;
    // Clearing the flag here makes the event auto-reset. Several signals before one Wait merge
    // into one, so a receiver should empty the notification queue after a wake-up rather than take
    // a single entry.
    signalled_ = false;
    return was;
  }
  void Signal() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      signalled_ = true;
    }
    changed_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_ = false;
};

}  // namespace

void SetDefaultAudioConfig(const AudioConfig& config) {
  std::lock_guard<std::mutex> lock(configMutex);
  defaultConfig = config;
}

AudioConfig DefaultAudioConfig() {
  std::lock_guard<std::mutex> lock(configMutex);
  return defaultConfig;
}

Event* CreateEvent() { return new EventImpl; }
void CloseEvent(Event* event) { delete event; }

Result CreatePerformance(Performance** out) {
  if (!out) return kInvalidArg;
  *out = new PerformanceImpl;
  return kOk;
}

// ---- audio paths

AudioPathImpl::AudioPathImpl(PerformanceImpl* performance, std::shared_ptr<PathCore> core)
    : performance_(performance), core_(std::move(core)) {
  // The path holds a reference on the performance, so the performance outlives its paths.
  performance_->AddRef();
}

AudioPathImpl::~AudioPathImpl() {
  performance_->RemovePath(core_);
  core_.reset();
  // Must come last: this may be the final reference, and RemovePath above still needs the
  // performance.
  performance_->Release();
}

Result AudioPathImpl::SetVolume(std::int32_t level, std::uint32_t durationMs) {
  performance_->SetPathVolume(*core_, level, durationMs);
  return kOk;
}

// Gives the level being headed for, not the momentary one while a fade is running.
std::int32_t AudioPathImpl::Volume() const { return std::int32_t(std::lround(core_->target)); }

// ---- performance

PerformanceImpl::~PerformanceImpl() { CloseDown(); }

Result PerformanceImpl::AddNotificationType(NotificationType type) {
  if (type != NotificationSegment) return kInvalidArg;
  std::lock_guard<std::mutex> lock(mutex_);
  notifySegments_ = true;
  return kOk;
}

Result PerformanceImpl::SetNotificationHandle(Event* event, std::int64_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The pointer is borrowed, so the event has to stay alive for as long as a mix may signal it.
  event_ = event;
  return kOk;
}

Result PerformanceImpl::InitAudio(const AudioConfig* config, PathType, std::uint32_t channels, std::uint32_t) {
  if (initialised_) return kInvalidCall;
  const AudioConfig cfg = config ? *config : DefaultAudioConfig();
  std::uint32_t rate = cfg.sampleRate ? cfg.sampleRate : 48000;
  rate = std::clamp<std::uint32_t>(rate, 8000, 192000);
  mode_ = cfg.output;
  if (mode_ != OutputMode::Manual) {
    // Called without mutex_: the output holds its own mutex while MixAdd takes ours, so attaching
    // under mutex_ would lock in the opposite order. The output may mix from here on, but MixAdd
    // returns at once until initialised_ is set below. Attach may also replace rate with that of
    // an output already running, hence rate_ is set afterwards.
    Output::Get().Attach(this, mode_, &rate);
    attached_ = true;
  }
  rate_ = rate;
  limiter_.SetRate(rate_);
  auto core = std::make_shared<PathCore>();
  core->id = nextPathId++;
  core->owner = this;
  core->channels = channels ? channels : 16;
  std::lock_guard<std::mutex> lock(mutex_);
  defaultPath_ = core;
  paths_.push_back(core);
  initialised_ = true;
  return kOk;
}

Result PerformanceImpl::CreateStandardAudioPath(PathType, std::uint32_t channels, bool activate, AudioPath** out) {
  if (!out) return kInvalidArg;
  *out = nullptr;
  if (!initialised_ || closed_) return kInvalidCall;
  auto core = std::make_shared<PathCore>();
  core->id = nextPathId++;
  core->owner = this;
  core->channels = channels ? channels : 1;
  core->active = activate;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.push_back(core);
  }
  *out = new AudioPathImpl(this, core);
  return kOk;
}

void PerformanceImpl::SetPathVolume(PathCore& core, std::int32_t level, std::uint32_t durationMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  core.target = std::clamp(double(level), -9600.0, 0.0);
  if (durationMs == 0) {
    core.level = core.target;
    core.stepPerFrame = 0.0;
  } else {
    // The step starts from the present level, so a call in mid-fade carries on without a jump.
    // From 0 to -9600 over 1000 ms at 48000 Hz it is -9600 / 48000 = -0.2 a frame, or -12.8 over a
    // block of 64.
    core.stepPerFrame = (core.target - core.level) / (double(durationMs) * rate_ / 1000.0);
  }
}

// Aborts what plays on the path before taking it off the list. MixAdd renders from paths_, so
// notes still fading in the path's synthesiser are no longer heard either.
void PerformanceImpl::RemovePath(const std::shared_ptr<PathCore>& core) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& inst : instances_)
    if (!inst->done && inst->path == core) Finish(*inst, NotifySegmentAbort);
  instances_.erase(std::remove_if(instances_.begin(), instances_.end(), [](const auto& i) { return i->done; }),
                   instances_.end());
  paths_.erase(std::remove(paths_.begin(), paths_.end(), core), paths_.end());
  if (defaultPath_ == core) defaultPath_.reset();
}

bool PerformanceImpl::EnsureSynth(PathCore& core) {
  std::shared_ptr<PathCore> keep;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested before synthTried, which is also set while a load runs and after it succeeded. A
    // failed load leaves just synthTried, so later calls return false without trying again.
    if (core.synth || core.synthLoading) return true;
    if (core.synthTried) return false;
    core.synthTried = true;
    // The loader needs shared ownership, as the path may be removed while the SoundFont loads; a
    // core that is not in paths_ gets no synthesiser.
    for (const auto& p : paths_)
      if (p.get() == &core) keep = p;
  }
  if (!SoundFontMayBeFound()) {
    host::Debug("music: no General MIDI SoundFont found; MIDI plays silently");
    return false;
  }
  if (!keep) return false;
  // One block serves 16 channels, rounded up: 16 channels give 1 block, 17 give 2, and the result
  // stays within 1 to 16.
  const int blocks = int(std::clamp<std::uint32_t>((core.channels + 15) / 16, 1, 16));
  const std::uint32_t rate = rate_;
  // The SoundFont takes 80 ms or more to load: it loads beside the main thread, after the
  // start-up when that holds background work.
  std::lock_guard<std::mutex> lock(mutex_);
  // Started with mutex_ held: the loader needs the same mutex to clear synthLoading, so it cannot
  // do so before the flag is set below.
  os::Worker loader([this, keep, blocks, rate] {
    if (SynthLoadHook hook = CurrentSynthLoadHook()) hook();
    std::unique_ptr<Synth> synth = Synth::Create(rate, blocks, FindSoundFont());
    {
      std::lock_guard<std::mutex> done(mutex_);
      if (synth) {
        keep->blockBusy.assign(std::size_t(blocks), 0);
        keep->synth = std::move(synth);
      }
      keep->synthLoading = false;
    }
    synthLoaded_.notify_all();
  }, nullptr, os::Worker::Priority::Background);
  if (!loader) return false;  // the program is ending
  core.synthLoading = true;
  loaders_.push_back(std::move(loader));
  return true;
}

void PerformanceImpl::WaitForSynth(const PathCore& core) {
  std::unique_lock<std::mutex> lock(mutex_);
  synthLoaded_.wait(lock, [&core] { return !core.synthLoading; });
}

// Gives the instance a free synthesiser block, searching round from the one after the last taken,
// so a block just freed tends to rest before reuse. With 4 blocks, nextBlock 3 and block 3 busy,
// it tries 0 next and leaves nextBlock at 1. Without a synthesiser, a download or a free block the
// instance keeps no block and runs silently.
void PerformanceImpl::TakeBlock(Instance& inst) {
  PathCore& core = *inst.path;
  if (!core.synth || !inst.segment->DownloadedTo(core.id)) return;
  const int blocks = int(core.blockBusy.size());
  for (int k = 0; k < blocks; ++k) {
    const int b = (core.nextBlock + k) % blocks;
    if (!core.blockBusy[std::size_t(b)]) {
      inst.block = b;
      core.blockBusy[std::size_t(b)] = 1;
      core.nextBlock = (b + 1) % blocks;
      core.synth->ResetBlock(b);
      return;
    }
  }
}

void PerformanceImpl::JoinLoaders() {
  std::vector<os::Worker> loaders;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moved out so that the workers are let go without the lock: a loader takes mutex_ to hand
    // over its synthesiser, and waiting for it with the lock held could never end.
    loaders.swap(loaders_);
  }
  loaders.clear();
}

Result PerformanceImpl::PlaySegmentEx(Segment* segment, std::uint32_t flags, std::int64_t, AudioPath* path) {
  if (!segment) return kInvalidArg;
  auto* seg = static_cast<SegmentImpl*>(segment);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!initialised_ || closed_) return kInvalidCall;
  std::shared_ptr<PathCore> core = path ? static_cast<AudioPathImpl*>(path)->core() : defaultPath_;
  if (!core || core->owner != this) return kInvalidArg;
  std::shared_ptr<const WaveData> wave;
  if (seg->Kind() == SegmentKind::Wave) {
    // A sound whose conversion has not finished is waited for, so it still starts with
    // the next block; the mixer goes on meanwhile.
    lock.unlock();
    wave = seg->WaveFor(core->id);
    lock.lock();
    // The lock was given up during the wait, so the performance may have been closed meanwhile.
    if (closed_) return kInvalidCall;
  } else if (core->synthLoading && mode_ == OutputMode::Manual) {
    // Whoever renders by hand would otherwise render the wait as silence: the first tune
    // on a path still loading waits for it here.
    lock.unlock();
    WaitForSynth(*core);
    lock.lock();
    if (closed_) return kInvalidCall;
  }

  auto inst = std::make_unique<Instance>();
  // The instance's own reference, given back in Finish.
  seg->AddRef();
  inst->segment = seg;
  inst->path = core;
  inst->primary = !(flags & PlaySecondary);
  inst->infinite = seg->repeats() == RepeatInfinite;
  inst->repeatsLeft = inst->infinite ? 0 : seg->repeats();
  if (seg->Kind() == SegmentKind::Wave) {
    inst->wave = std::move(wave);
    // A segment without a converted wave plays silently but lasts as long as it would have
    // sounded. 22051 frames at 22050 Hz come to 48002.2 at 48000 Hz, rounded up to 48003.
    inst->lengthFrames =
        inst->wave ? inst->wave->frames : ConvertedFrames(seg->wave().layout.frames, seg->wave().layout.rate, rate_);
  } else {
    inst->song = seg->song();
    inst->tempoOff = seg->tempoDisabled();
    // With a device or a clock the caller does not wait: a tune on a path whose synthesiser
    // still loads starts, from its beginning, once it has loaded.
    inst->awaitingSynth = core->synthLoading;
    if (!inst->awaitingSynth) TakeBlock(*inst);
  }
  // Done before the new instance joins the list, which would otherwise abort itself.
  if (inst->primary)
    for (auto& other : instances_)
      if (other->primary && !other->done) Finish(*other, NotifySegmentAbort);
  instances_.push_back(std::move(inst));
  return kOk;
}

void PerformanceImpl::Notify(Instance& instance, NotificationOption option) {
  if (!notifySegments_) return;
  const bool always = option == NotifySegmentEnd || option == NotifySegmentAbort;
  // A full queue still accepts end and abort, so a receiver that falls behind does not lose track
  // of which instances are over.
  if (!always && queue_.size() >= kNotificationLimit) return;
  instance.segment->AddRef();
  queue_.push_back({option, instance.segment});
  signalPending_ = true;
}

// Ends an instance once; later calls do nothing. An abort silences its synthesiser block, a
// natural end releases it. The entry stays in instances_, marked done, so callers can finish
// instances while looping over the list and sweep them afterwards.
void PerformanceImpl::Finish(Instance& instance, NotificationOption option) {
  if (instance.done) return;
  if (instance.block >= 0) {
    if (option == NotifySegmentAbort)
      instance.path->synth->SilenceBlock(instance.block);
    else
      instance.path->synth->ReleaseBlock(instance.block);
    instance.path->blockBusy[std::size_t(instance.block)] = 0;
    instance.block = -1;
  }
  // Keeps almost-end ahead of end for sounds that finish before the mixer's own check has sent it.
  if (option == NotifySegmentEnd && !instance.almostSent) {
    instance.almostSent = true;
    Notify(instance, NotifySegmentAlmostEnd);
  }
  // Must precede the Release below, because the queued notification takes its own reference from
  // instance.segment.
  Notify(instance, option);
  instance.segment->Release();
  instance.segment = nullptr;
  instance.done = true;
}

void PerformanceImpl::StopMatching(const Segment* segment) {
  for (auto& inst : instances_)
    if (!inst->done && (!segment || inst->segment == segment)) Finish(*inst, NotifySegmentAbort);
  instances_.erase(std::remove_if(instances_.begin(), instances_.end(), [](const auto& i) { return i->done; }),
                   instances_.end());
}

Result PerformanceImpl::StopEx(Segment* segment, std::int64_t, std::uint32_t) {
  if (!segment) return kInvalidArg;
  std::lock_guard<std::mutex> lock(mutex_);
  StopMatching(segment);
  return kOk;
}

Result PerformanceImpl::Stop(Segment* segment, std::int64_t, std::uint32_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  StopMatching(segment);
  return kOk;
}

Result PerformanceImpl::IsPlaying(const Segment* segment) {
  return InstanceCount(segment) ? kOk : kFalse;
}

// Counts from the play call on, including instances that have not been mixed yet or wait for a
// synthesiser; finished ones not yet swept are left out.
std::uint32_t PerformanceImpl::InstanceCount(const Segment* segment) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::uint32_t n = 0;
  for (const auto& inst : instances_)
    if (!inst->done && (!segment || inst->segment == segment)) ++n;
  return n;
}

Result PerformanceImpl::SetMasterTempo(double beatsPerMinute) {
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(beatsPerMinute > 0.0)) return kInvalidArg;
  std::lock_guard<std::mutex> lock(mutex_);
  masterTempo_ = std::clamp(beatsPerMinute, 1.0, 1000.0);
  return kOk;
}

Result PerformanceImpl::GetNotification(Notification* out) {
  if (!out) return kInvalidArg;
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty()) return kFalse;
  *out = queue_.front();
  // No Release here: the queue's reference passes to the receiver with the copy.
  queue_.pop_front();
  return kOk;
}

void PerformanceImpl::DropQueue() {
  for (Notification& n : queue_)
    if (n.segment) n.segment->Release();
  queue_.clear();
}

Result PerformanceImpl::CloseDown() {
  // Loaders capture this object and take mutex_, so they have to end first and without the lock
  // held.
  JoinLoaders();
  if (attached_) {
    // Also outside mutex_, since a mix in progress holds the output's mutex while it waits for
    // ours. Once detached, the output makes no further MixAdd calls.
    Output::Get().Detach(this);
    attached_ = false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  StopMatching(nullptr);
  // After StopMatching, so that the aborts it has just queued give back their segment references
  // too; nobody receives them.
  DropQueue();
  closed_ = true;
  return kOk;
}

Result PerformanceImpl::Render(float* stereo, std::uint32_t frames) {
  if (!stereo) return kInvalidArg;
  if (mode_ != OutputMode::Manual || !initialised_) return kInvalidCall;
  // MixAdd adds to what is there and returns early once closed, so the buffer must start as
  // silence.
  std::memset(stereo, 0, sizeof(float) * 2 * frames);
  MixAdd(stereo, frames);
  limiter_.Process(stereo, frames);
  return kOk;
}

// ---- mixing

void PerformanceImpl::RenderWave(Instance& inst, std::uint32_t frames) {
  PathCore& path = *inst.path;
  const bool audible = inst.wave && path.active;
  std::uint32_t done = 0;
  while (done < frames) {
    // An empty sound ends at once even when set to repeat forever; otherwise the loop would take 0
    // frames and never advance.
    if (inst.lengthFrames == 0) {
      Finish(inst, NotifySegmentEnd);
      return;
    }
    const std::uint32_t take =
        std::uint32_t(std::min<std::uint64_t>(frames - done, inst.lengthFrames - inst.position));
    if (audible) {
      // Buffers are cleared on first use within a block, so paths with nothing to play cost no
      // clearing or mixing.
      if (!path.used) {
        std::memset(path.buffer, 0, sizeof path.buffer);
        path.used = true;
      }
      float* dst = path.buffer + done * 2;
      if (inst.wave->channels == 1) {
        const float* src = inst.wave->samples.data() + inst.position;
        for (std::uint32_t i = 0; i < take; ++i) {
          dst[2 * i] += src[i];
          dst[2 * i + 1] += src[i];
        }
      } else {
        const float* src = inst.wave->samples.data() + inst.position * 2;
        for (std::uint32_t i = 0; i < take * 2; ++i) dst[i] += src[i];
      }
    }
    // Advances whether or not anything was audible, which keeps silent instances in time. A repeat
    // continues inside the same block: with 100 frames, position 80 and 64 wanted, it takes 20,
    // wraps and takes 44 from the start.
    inst.position += take;
    done += take;
    if (inst.position >= inst.lengthFrames) {
      if (inst.infinite || inst.repeatsLeft > 0) {
        if (!inst.infinite) --inst.repeatsLeft;
        inst.position = 0;
        Notify(inst, NotifySegmentLoop);
      } else {
        Finish(inst, NotifySegmentEnd);
        return;
      }
    }
  }
  // Checked after the block and in the last pass alone. At 48000 Hz the lead is 12000 frames, so a
  // 48000-frame sound mixed in full blocks reports at position 36032, the first multiple of 64
  // past 36000.
  if (!inst.almostSent && !inst.infinite && inst.repeatsLeft == 0 &&
      double(inst.lengthFrames - inst.position) <= kAlmostEndLead * rate_) {
    inst.almostSent = true;
    Notify(inst, NotifySegmentAlmostEnd);
  }
}

void PerformanceImpl::RenderMidi(Instance& inst, std::uint32_t frames) {
  const MidiSong& song = *inst.song;
  const double length = double(song.lengthTicks);
  const double dt = double(frames) / rate_;
  const double secondsPerTick = song.SecondsPerTickAt(masterTempo_);
  double next;
  if (inst.tempoOff) {
    // At 120 beats a minute and 480 ticks a quarter, a tick lasts 1.04 ms, so 64 frames at 48000
    // Hz advance 1.28 ticks. The tempo is read anew per block, so progress is kept in ticks, not
    // seconds.
    next = inst.tick + dt / secondsPerTick;
  } else {
    inst.seconds += dt;
    next = song.TickAt(inst.seconds);
  }
  Synth* synth = inst.block >= 0 ? inst.path->synth.get() : nullptr;
  const bool passEnds = next >= length;
  // Sends what falls before the block's end, or everything left when the pass ends, including
  // events exactly at the final tick. Events are consumed even without a synthesiser, so a silent
  // tune keeps its place.
  while (inst.nextEvent < song.events.size() &&
         (passEnds || double(song.events[inst.nextEvent].tick) < next)) {
    const MidiEvent& e = song.events[inst.nextEvent++];
    if (synth && inst.path->active) synth->Send(inst.block, e.status, e.data1, e.data2);
  }
  inst.tick = next;
  if (passEnds) {
    if ((inst.infinite || inst.repeatsLeft > 0) && song.lengthTicks > 0) {
      if (!inst.infinite) --inst.repeatsLeft;
      if (synth) synth->ReleaseBlock(inst.block);
      if (inst.tempoOff) {
        // The overshoot carries into the next pass so that repeats do not drift: reaching tick
        // 1921 of 1920 resumes at 1.
        inst.tick = std::max(0.0, inst.tick - length);
      } else {
        inst.seconds = std::max(0.0, inst.seconds - song.LengthSeconds());
        inst.tick = song.TickAt(inst.seconds);
      }
      // A song shorter than a block could still be past its end; it restarts from 0, making at
      // most one pass a block.
      if (inst.tick >= length) {
        inst.tick = 0.0;
        inst.seconds = 0.0;
      }
      inst.nextEvent = 0;
      Notify(inst, NotifySegmentLoop);
    } else {
      Finish(inst, NotifySegmentEnd);
    }
    return;
  }
  if (!inst.almostSent && !inst.infinite && inst.repeatsLeft == 0) {
    const double remaining =
        inst.tempoOff ? (length - inst.tick) * secondsPerTick : song.LengthSeconds() - inst.seconds;
    if (remaining <= kAlmostEndLead) {
      inst.almostSent = true;
      Notify(inst, NotifySegmentAlmostEnd);
    }
  }
}

void PerformanceImpl::MixAdd(float* stereo, std::uint32_t frames) {
  Event* signal = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialised_ || closed_) return;
    float synthBuffer[2 * kMixBlock];
    for (std::uint32_t offset = 0; offset < frames; offset += kMixBlock) {
      const std::uint32_t n = std::min(kMixBlock, frames - offset);
      for (auto& path : paths_) path->used = false;
      for (auto& inst : instances_) {
        if (inst->done) continue;
        if (inst->awaitingSynth) {
          // Skipped entirely while loading: neither its position nor its start notification moves
          // on, so the tune later begins from its first event.
          if (inst->path->synthLoading) continue;
          inst->awaitingSynth = false;
          TakeBlock(*inst);
        }
        if (!inst->started) {
          inst->started = true;
          Notify(*inst, NotifySegmentStart);
        }
        if (inst->wave || !inst->song)
          RenderWave(*inst, n);
        else
          RenderMidi(*inst, n);
      }
      // Runs after the instances because they share their path's synthesiser, which must have the
      // block's events before it renders. It is asked whether it sounds regardless of instances,
      // so released notes can ring on after their tune has ended.
      for (auto& path : paths_) {
        if (path->synth && path->synth->Sounding()) {
          path->synth->Render(synthBuffer, int(n));
          if (!path->used) {
            std::memset(path->buffer, 0, sizeof path->buffer);
            path->used = true;
          }
          for (std::uint32_t i = 0; i < 2 * n; ++i) path->buffer[i] += synthBuffer[i];
        }
        const float from = LevelToGain(path->level);
        // Moves the fade on even when the path is silent, and stops exactly at the target,
        // whichever side it comes from.
        if (path->stepPerFrame != 0.0) {
          path->level += path->stepPerFrame * n;
          if ((path->stepPerFrame > 0 && path->level >= path->target) ||
              (path->stepPerFrame < 0 && path->level <= path->target)) {
            path->level = path->target;
            path->stepPerFrame = 0.0;
          }
        }
        if (!path->used) continue;
        const float to = LevelToGain(path->level);
        float* out = stereo + offset * 2;
        // The level steps once a block, and the gain runs in a straight line between the two
        // values so that a fade has no audible steps.
        const float slope = (to - from) / float(n);
        for (std::uint32_t i = 0; i < n; ++i) {
          const float g = from + slope * float(i + 1);
          out[2 * i] += path->buffer[2 * i] * g;
          out[2 * i + 1] += path->buffer[2 * i + 1] * g;
        }
      }
    }
    instances_.erase(std::remove_if(instances_.begin(), instances_.end(), [](const auto& i) { return i->done; }),
                     instances_.end());
    if (signalPending_ && event_) signal = event_;
    // Cleared even when no event is set. As the event is signalled nowhere else, the abort from a
    // Stop call is queued at once but wakes the receiver after the next mix.
    signalPending_ = false;
  }
  // Outside the lock, so a woken thread can call GetNotification without blocking on this mix.
  if (signal) signal->Signal();
}

}  // namespace music
