// Process start to first presented frame, headless (SDL's offscreen driver, no audio
// device): the game from its run folder against a bare SDL2 + OpenGL program that only
// clears its window, and against a plain one that draws the game's first frame (the logo
// intro's boxes) from the same run folder. A preloaded library notes the time of the first
// buffer swap and ends the process there.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "../common/child_environment.h"

namespace {

std::int64_t NowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Seconds from spawning the program to its first frame; negative when it showed none.
double StartToFirstFrame(const char* program, const char* folder) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  ChildEnvironment env({"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                        std::string("LD_PRELOAD=") + QUARVEND_FIRST_FRAME_LIBRARY,
                        "FIRST_FRAME_FD=" + std::to_string(fds[1])});
  char* argv[] = {const_cast<char*>(program), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addchdir_np(&actions, folder);
  const std::int64_t start = NowNs();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, env.get());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::int64_t shown = 0;
  const bool got = spawned == 0 && read(fds[0], &shown, sizeof shown) == static_cast<ssize_t>(sizeof shown);
  close(fds[0]);
  if (spawned == 0) waitpid(pid, nullptr, 0);
  return got ? static_cast<double>(shown - start) * 1e-9 : -1;
}

// One round runs the bare program, the reference and the game in turn, so load on the
// shared machine falls on all three alike; the time is the game's, the counters the other
// two programs' times and the game's ratios to them in that round, so their medians are
// the medians of paired rounds.
void StartToFirstFrame(benchmark::State& state) {
  double game = 0, bare = 0, reference = 0;
  for (auto _ : state) {
    bare = StartToFirstFrame(QUARVEND_BARE_WINDOW, ".");
    reference = StartToFirstFrame(QUARVEND_FIRST_FRAME_REFERENCE, QUARVEND_RUN_FOLDER);
    game = StartToFirstFrame(QUARVEND_GAME, QUARVEND_RUN_FOLDER);
    if (bare < 0 || reference < 0 || game < 0) {
      state.SkipWithError("no frame was presented");
      break;
    }
    state.SetIterationTime(game);
  }
  state.counters["bare_ms"] = bare * 1e3;
  state.counters["reference_ms"] = reference * 1e3;
  state.counters["game_over_bare"] = bare > 0 ? game / bare : 0;
  state.counters["game_over_reference"] = reference > 0 ? game / reference : 0;
}

BENCHMARK(StartToFirstFrame)->UseManualTime()->Iterations(1)->Repetitions(15)->Unit(benchmark::kMillisecond);

}  // namespace

