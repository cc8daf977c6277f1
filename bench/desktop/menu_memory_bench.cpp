// Peak resident memory at the main menu: the game, opened in this process and drawing a
// second of menu frames, against a plain SDL2 + OpenGL program drawing the same menu
// (reference/menu_reference.cpp), run from the same run folder on the same display.
// Registered before the frame benchmarks, so the peak is the menu's own; run it alone with
// --benchmark_filter=MainMenuPeakMemory to be sure.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "../common/child_environment.h"
#include "main_menu.h"

namespace {

// Peak resident memory of this process's address space, in kB (a spawned program's own
// count would start from this one's).
long OwnPeakKb() {
  long kb = -1;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) std::sscanf(line, "VmHWM: %ld kB", &kb);
    std::fclose(status);
  }
  return kb;
}

// The peak the program reports as it ends, in kB; negative when it failed.
long ChildPeakKb(const char* program, const char* folder) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  ChildEnvironment env({"SDL_VIDEODRIVER=x11"});
  char* argv[] = {const_cast<char*>(program), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, env.get());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buffer[64];
  for (ssize_t n; spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, std::size_t(n));
  close(fds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::strtol(out.c_str(), nullptr, 10);
}

void BM_MainMenuPeakMemory(benchmark::State& state) {
  if (!MainMenuReady()) {
    state.SkipWithError("needs an X display (DISPLAY) and the run folder");
    return;
  }
  GameApp& app = Application;
  long reference = 0;
  for (auto _ : state) {
    for (int i = 0; i < 60; ++i) {
      DrainMessages();
      app.StepFrame();
    }
    reference = ChildPeakKb(QUARVEND_MENU_REFERENCE, QUARVEND_GAME_DIR);
  }
  if (reference <= 0) {
    state.SkipWithError("the reference program failed");
    return;
  }
  const long own = OwnPeakKb();
  state.counters["peak_mb"] = static_cast<double>(own) / 1024.0;
  state.counters["reference_peak_mb"] = static_cast<double>(reference) / 1024.0;
  state.counters["peak_over_reference"] = static_cast<double>(own) / static_cast<double>(reference);
}
BENCHMARK(BM_MainMenuPeakMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
