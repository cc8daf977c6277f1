// The game's own frame loop at an idle main menu in a real window: frame rate, spread of the
// present intervals and CPU use of the whole process (every driver thread included), with the
// device asking for vertical sync and with it switched off, in a window and in full screen.
// Run it under an X server, e.g.: xvfb-run -a -s "-screen 0 1280x1024x24" bench_desktop
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/game_app.h"
#include "platform/gfx/gfx.h"
#include "platform/os/os.h"
#include "main_menu.h"

namespace {

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void BM_MainMenuFrames(benchmark::State& state) {
  if (!MainMenuReady()) {
    state.SkipWithError("needs an X display (DISPLAY) and the run folder");
    return;
  }
  gfx::SetVsyncEnabled(state.range(0) != 0);
  GameApp& app = Application;
  const bool fullScreen = state.range(1) != 0;
  if (fullScreen == (app.windowed != 0) && app.SwitchFullscreen() != 0) {
    state.SkipWithError("the switch between window and full screen failed");
    return;
  }
  // Settle: the device measures the driver over its first presents.
  for (int i = 0; i < 60; ++i) {
    DrainMessages();
    app.StepFrame();
  }
  std::vector<double> intervals;
  intervals.reserve(static_cast<std::size_t>(state.max_iterations));
  const double cpu0 = ProcessCpuSeconds();
  const double t0 = Now();
  double last = t0;
  for (auto _ : state) {
    DrainMessages();
    app.StepFrame();
    const double t = Now();
    intervals.push_back(t - last);
    last = t;
  }
  const double wall = Now() - t0;
  const double cpu = ProcessCpuSeconds() - cpu0;
  double mean = 0.0;
  for (double d : intervals) mean += d;
  mean /= static_cast<double>(intervals.size());
  double spread = 0.0;
  for (double d : intervals) spread += (d - mean) * (d - mean);
  spread = std::sqrt(spread / static_cast<double>(intervals.size()));
  state.counters["fps"] = static_cast<double>(intervals.size()) / wall;
  state.counters["cpu_cores"] = cpu / wall;
  state.counters["interval_ms"] = mean * 1e3;
  state.counters["jitter_ms"] = spread * 1e3;
}
BENCHMARK(BM_MainMenuFrames)
    ->ArgNames({"vsync", "fullscreen"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Iterations(300)
    ->UseRealTime();

}  // namespace
