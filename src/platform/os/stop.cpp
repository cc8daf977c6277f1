// SIGINT and SIGTERM as a request to stop, and the message box process they may end.
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "platform/os/internal.h"

namespace os {
namespace {

volatile std::sig_atomic_t g_stopSignals = 0;
bool g_stopDelivered = false;
// The process showing a message box writes its id here, so that a stop can end it.
int g_boxPipe[2] = {-1, -1};
std::atomic<bool> g_showingBox{false};

void OnStopSignal(int signal) {
  if (g_stopSignals > 0) {
    // Asked twice: whatever is holding the close sequence up, end now.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  g_stopSignals = 1;
  pid_t box = 0;
  if (g_boxPipe[0] >= 0 && read(g_boxPipe[0], &box, sizeof box) == sizeof box && box > 0) {
    kill(box, SIGKILL);
  }
}

void InChildAfterFork() {
  if (!g_showingBox.load()) return;
  // The box must not outlive the program.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const pid_t self = getpid();
  // Should the write fail, a stop just cannot end this box early.
  [[maybe_unused]] const ssize_t written = write(g_boxPipe[1], &self, sizeof self);
}

}  // namespace

namespace detail {

void InstallStopSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (pipe2(g_boxPipe, O_CLOEXEC | O_NONBLOCK) != 0) g_boxPipe[0] = g_boxPipe[1] = -1;
  pthread_atfork(nullptr, nullptr, InChildAfterFork);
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

bool StopRequested() { return g_stopSignals != 0; }

bool StopDelivered() { return g_stopDelivered; }

void MarkStopDelivered() { g_stopDelivered = true; }

void ClearStopRequest() {
  g_stopSignals = 0;
  g_stopDelivered = false;
}

void ShowingMessageBox(bool showing) {
  if (!showing && g_boxPipe[0] >= 0) {
    // Drop the id of a box that ended by itself.
    pid_t stale = 0;
    while (read(g_boxPipe[0], &stale, sizeof stale) == sizeof stale) {
    }
  }
  g_showingBox.store(showing);
}

}  // namespace detail
}  // namespace os
