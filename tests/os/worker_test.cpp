// Workers: joined by their owner or at exit, never left running; the calls a worker may make.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/os.h"

namespace {

void Nap(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(Worker, ItsWorkHasEndedWhenTheOwnerLetsItGo) {
  struct Case {
    const char* how;
    void (*end)(os::Worker& w);
  };
  const Case cases[] = {
      {"Join", [](os::Worker& w) { w.Join(); }},
      {"assigned another", [](os::Worker& w) { w = os::Worker([] {}); }},
      {"assigned empty", [](os::Worker& w) { w = os::Worker(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    int written = 0;  // plain: only the join makes it safe to read
    os::Worker w([&written] {
      Nap(30);
      written = 7;
    });
    EXPECT_TRUE(w);
    c.end(w);
    EXPECT_EQ(written, 7);
  }
  int written = 0;
  {
    os::Worker w([&written] {
      Nap(30);
      written = 7;
    });
  }
  EXPECT_EQ(written, 7) << "destroyed";
  os::Worker empty;
  EXPECT_FALSE(empty);
  empty.Join();
}

TEST(Worker, BackgroundWorkYieldsToTheMainThread) {
  const int mine = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  if (mine >= 19) GTEST_SKIP() << "this thread already runs at the lowest priority";
  for (auto priority : {os::Worker::Priority::Normal, os::Worker::Priority::Background}) {
    int seen = 0;
    os::Worker([&seen] { seen = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }, nullptr, priority)
        .Join();
    if (priority == os::Worker::Priority::Normal) {
      EXPECT_EQ(seen, mine);
    } else {
      EXPECT_GT(seen, mine);
    }
  }
}

TEST(Worker, HeldBackgroundWorkWaitsForTheRelease) {
  os::HoldBackgroundWork();
  std::atomic<bool> background{false}, normal{false};
  os::Worker held([&background] { background = true; }, nullptr, os::Worker::Priority::Background);
  os::Worker([&normal] { normal = true; }).Join();
  EXPECT_TRUE(normal);
  Nap(50);
  EXPECT_FALSE(background);
  os::ReleaseBackgroundWork();
  held.Join();
  EXPECT_TRUE(background);
  // Released, background work runs at once.
  background = false;
  os::Worker([&background] { background = true; }, nullptr, os::Worker::Priority::Background).Join();
  EXPECT_TRUE(background);
  // Held, the one joined runs; the others still wait.
  os::HoldBackgroundWork();
  std::atomic<bool> other{false};
  background = false;
  os::Worker waiting([&other] { other = true; }, nullptr, os::Worker::Priority::Background);
  os::Worker([&background] { background = true; }, nullptr, os::Worker::Priority::Background).Join();
  EXPECT_TRUE(background);
  Nap(20);
  EXPECT_FALSE(other);
  os::ReleaseBackgroundWork();
  waiting.Join();
  EXPECT_TRUE(other);
}

std::string Slurp(const char* name) {
  std::ifstream in(name);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The death test's child runs in a scratch folder of its own: the parent names the file.
const char* NotesFile() { return std::getenv("QUARVEND_WORKER_NOTES"); }

void Note(const char* text) {
  if (std::FILE* f = std::fopen(NotesFile(), "a")) {
    std::fputs(text, f);
    std::fclose(f);
  }
}

// At exit a worker still running is asked to stop and joined; one without a stop function
// is waited for; held background work ends without running; once the exit has begun, none
// starts.
TEST(Worker, ExitStopsAndJoinsWhatStillRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string here = std::filesystem::absolute("worker_exit.txt").string();
  setenv("QUARVEND_WORKER_NOTES", here.c_str(), 0);  // the child keeps the parent's
  const char* notes = NotesFile();
  std::remove(notes);
  EXPECT_EXIT(
      {
        // Handles only the exit may end: let go once their workers were joined, by a
        // function registered before any of them started, so it runs after the joins.
        static os::Worker* handles[3] = {};
        std::atexit([] {
          Note(os::Worker([] {}) ? "late started\n" : "late refused\n");
          for (os::Worker* w : handles) delete w;
        });
        static std::atomic<bool> stop{false};
        handles[0] = new os::Worker(
            [] {
              while (!stop) Nap(1);
              Note("stopped\n");
            },
            [] { stop = true; });
        handles[1] = new os::Worker([] {
          Nap(100);
          Note("finished\n");
        });
        os::HoldBackgroundWork();
        handles[2] = new os::Worker([] { Note("held ran\n"); }, nullptr, os::Worker::Priority::Background);
        Nap(20);  // the held one is waiting
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  const std::string seen = Slurp(notes);
  EXPECT_NE(seen.find("stopped\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("finished\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("late refused\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("held ran\n"), std::string::npos) << seen;
  std::remove(notes);
}

std::string* g_lines = nullptr;
std::atomic<int> g_inSink{0};
std::atomic<int> g_overlaps{0};

TEST(Worker, DebugLinesFromWorkersArriveWholeAndOneAtATime) {
  std::string lines;
  g_lines = &lines;
  g_overlaps = 0;
  os::SetDebugSink([](const char* text) {
    if (++g_inSink > 1) ++g_overlaps;
    std::this_thread::yield();
    *g_lines += text;
    --g_inSink;
  });
  constexpr int kWorkers = 4, kLines = 2000;
  {
    std::vector<os::Worker> workers;
    for (int w = 0; w < kWorkers; ++w)
      workers.emplace_back([w] {
        const std::string line = "worker " + std::to_string(w) + " says a whole line\n";
        for (int i = 0; i < kLines; ++i) os::DebugOutput(line.c_str());
        os::DebugOutputOnce("once\n");
      });
  }
  os::SetDebugSink(nullptr);
  g_lines = nullptr;
  std::istringstream in(lines);
  int count = 0, once = 0;
  for (std::string line; std::getline(in, line);) {
    if (line == "once") {
      ++once;
      continue;
    }
    ++count;
    EXPECT_EQ(line.rfind("worker ", 0), 0u) << line;
    EXPECT_NE(line.find(" says a whole line"), std::string::npos) << line;
  }
  EXPECT_EQ(g_overlaps, 0);
  EXPECT_EQ(count, kWorkers * kLines);
  EXPECT_EQ(once, 1);
}

}  // namespace
