#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/os.h"

namespace os {

struct Worker::State {
  std::function<void()> stop;
  bool go = false;  // runs even while background work is held (under the registry's mutex)
  std::mutex joining;  // held while the thread is joined, by its owner or by the exit
  std::thread thread;
};

namespace {

// Workers not yet joined. Never destroyed: a static destructor may still join one.
struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<Worker::State>> live;
  bool ending = false;
  bool held = false;  // background work waits
  std::condition_variable released;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

void JoinState(Worker::State& state) {
  std::lock_guard<std::mutex> lock(state.joining);
  if (!state.thread.joinable()) return;
  // A worker that ends the program cannot wait for itself.
  if (state.thread.get_id() == std::this_thread::get_id()) {
    state.thread.detach();
  } else {
    state.thread.join();
  }
}

void Forget(const std::shared_ptr<Worker::State>& state) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.live.erase(std::remove(r.live.begin(), r.live.end(), state), r.live.end());
}

// Registered at every start, so it runs before the destructors of the static objects built
// before any of the workers started; the later runs find nothing left.
void EndWorkers() {
  Registry& r = TheRegistry();
  std::vector<std::shared_ptr<Worker::State>> live;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.ending = true;
    r.held = false;
    live.swap(r.live);
  }
  r.released.notify_all();
  for (const auto& state : live)
    if (state->stop) state->stop();
  for (const auto& state : live) JoinState(*state);
}

void LowerThisThreadsPriority() {
  // Linux keeps a nice value per thread, which a new thread takes from the one that made it.
  const auto self = static_cast<id_t>(gettid());
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, self);
  if (errno == 0) (void)setpriority(PRIO_PROCESS, self, std::min(now + 10, 19));
}

}  // namespace

Worker::Worker(std::function<void()> work, std::function<void()> stop, Priority priority) {
  auto state = std::make_shared<State>();
  state->stop = std::move(stop);
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.ending || std::atexit(EndWorkers) != 0) return;
  try {
    state->thread = std::thread([work = std::move(work), priority, self = state.get()] {
      if (priority == Priority::Background) {
        LowerThisThreadsPriority();
        Registry& registry = TheRegistry();
        std::unique_lock<std::mutex> held(registry.mutex);
        registry.released.wait(held, [&registry, self] { return !registry.held || self->go; });
        if (registry.ending && !self->go) return;  // not begun by the exit: never begun
      }
      work();
    });
  } catch (const std::system_error&) {
    return;  // no thread to be had: the handle stays empty
  }
  r.live.push_back(state);
  state_ = std::move(state);
}

void HoldBackgroundWork() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.ending) r.held = true;
}

void ReleaseBackgroundWork() {
  Registry& r = TheRegistry();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.held = false;
  }
  r.released.notify_all();
}

Worker& Worker::operator=(Worker&& other) noexcept {
  if (this != &other) {
    Join();
    state_ = std::move(other.state_);
  }
  return *this;
}

Worker::~Worker() { Join(); }

void Worker::Join() {
  if (!state_) return;
  Registry& r = TheRegistry();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    state_->go = true;
  }
  r.released.notify_all();
  JoinState(*state_);
  Forget(state_);
  state_.reset();
}

}  // namespace os
