// SIGINT and SIGTERM as a request to stop, and the message box process they may end.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/os/internal.h"

namespace os {
namespace {

// Atomics rather than a volatile flag: the handler may run on any thread that does not block
// the signal, and it and the main thread's record of a box must see each other's writes.
std::atomic<int> g_stopSignals{0};
bool g_stopDelivered = false;
// The process showing a message box writes its id to the pipe; the main thread takes it from
// there into g_boxProcess, so that a stop can end the box.
int g_boxPipe[2] = {-1, -1};
std::atomic<bool> g_showingBox{false};
std::atomic<pid_t> g_boxProcess{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

void OnStopSignal(int signal) {
  if (g_stopSignals.exchange(1) != 0) {
    // Asked twice: whatever is holding the close sequence up, end now.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  const pid_t box = g_boxProcess.load();
  if (box > 0) kill(box, SIGKILL);
}

void InChildAfterFork() {
  if (!g_showingBox.load()) return;
  // The box must not outlive the program.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const pid_t self = getpid();
  // Should the write fail, a stop just cannot end this box early.
  [[maybe_unused]] const ssize_t written = write(g_boxPipe[1], &self, sizeof self);
}

// The id is recorded before the request is looked at, and the handler sets the request before
// it looks at the id: whenever the signal comes, one of the two ends the box.
void InParentAfterFork() {
  if (!g_showingBox.load() || g_boxPipe[0] < 0) return;
  pollfd ready{g_boxPipe[0], POLLIN, 0};
  int polled;
  do {
    polled = poll(&ready, 1, 1000);  // the child writes its id first thing
  } while (polled < 0 && errno == EINTR);
  pid_t box = 0;
  if (polled != 1 || read(g_boxPipe[0], &box, sizeof box) != static_cast<ssize_t>(sizeof box) ||
      box <= 0)
    return;
  g_boxProcess.store(box);
  if (g_stopSignals.load() != 0) kill(box, SIGKILL);
}

}  // namespace

namespace detail {

void InstallStopSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (pipe2(g_boxPipe, O_CLOEXEC | O_NONBLOCK) != 0) g_boxPipe[0] = g_boxPipe[1] = -1;
  pthread_atfork(nullptr, InParentAfterFork, InChildAfterFork);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM}) {
    // A signal the parent had us ignore (a background job's SIGINT) stays ignored.
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

bool StopRequested() { return g_stopSignals.load() != 0; }

bool StopDelivered() { return g_stopDelivered; }

void MarkStopDelivered() { g_stopDelivered = true; }

void ClearStopRequest() {
  g_stopSignals.store(0);
  g_stopDelivered = false;
}

void ShowingMessageBox(bool showing) {
  if (!showing) {
    g_boxProcess.store(0);
    // Drop an id that was never taken.
    pid_t stale = 0;
    while (g_boxPipe[0] >= 0 &&
           read(g_boxPipe[0], &stale, sizeof stale) == static_cast<ssize_t>(sizeof stale)) {
    }
  }
  g_showingBox.store(showing);
}

}  // namespace detail
}  // namespace os
