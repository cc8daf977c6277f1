// Costs paid on every loop pass and every file the game opens.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/os.h"

namespace fs = std::filesystem;

namespace {

// A run-folder-like tree in a scratch folder: 200 textures in lower case.
class Tree {
 public:
  Tree() {
    char name[] = "/tmp/quarvend_os_bench_XXXXXX";
    root_ = ::mkdtemp(name);
    fs::create_directories(root_ / "textures");
    for (int i = 0; i < 200; ++i) {
      std::ofstream(root_ / "textures" / ("tile" + std::to_string(i) + ".tga")) << "x";
    }
    previous_ = fs::current_path();
    fs::current_path(root_);
  }
  ~Tree() {
    fs::current_path(previous_);
    fs::remove_all(root_);
  }

 private:
  fs::path root_, previous_;
};

void BM_HostPathExact(benchmark::State& state) {
  Tree tree;
  for (auto _ : state) benchmark::DoNotOptimize(os::ToHostPath("textures\\tile150.tga"));
}
BENCHMARK(BM_HostPathExact);

// The name as the game's lists may spell it: every component needs a directory scan.
void BM_HostPathCaseless(benchmark::State& state) {
  Tree tree;
  for (auto _ : state) benchmark::DoNotOptimize(os::ToHostPath("TEXTURES\\Tile150.TGA"));
}
BENCHMARK(BM_HostPathCaseless);

// The loop asks for a message on every pass; with nothing queued it must stay cheap.
void BM_PeekEmptyQueue(benchmark::State& state) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  os::Window* window = os::CreateMainWindow(
      "bench", os::WS_CAPTION, 64, 64,
      [](os::Window*, std::uint32_t, os::WParam, os::LParam) -> os::LResult { return 0; }, 0);
  if (window == nullptr) {
    state.SkipWithError("no window");
    return;
  }
  os::Message msg;
  while (os::PeekMessage(&msg, true)) {
  }
  for (auto _ : state) benchmark::DoNotOptimize(os::PeekMessage(&msg, true));
  os::DestroyWindow(window);
}
BENCHMARK(BM_PeekEmptyQueue);

}  // namespace
