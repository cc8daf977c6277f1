// Test entry: each test process works in a scratch folder of its own, named after the
// tests it runs, so suites that write fixture files can run side by side under CTest.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define QUARVEND_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARVEND_LEAK_CHECK 1
#endif
#endif

#ifdef QUARVEND_LEAK_CHECK
// Libraries stay loaded to the end. SDL unloads the GL driver and D-Bus at shutdown, after
// which what they still held looks leaked and names no library, so no suppression could
// match it; loaded, it stays reachable from their own data, and a real leak names them.
extern "C" int dlclose(void*) { return 0; }
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!::testing::GTEST_FLAG(list_tests)) {
    // A whole run gets a folder too, so one started by hand in the game's folder never
    // touches the game's own files.
    const std::string filter = ::testing::GTEST_FLAG(filter);
    std::string name = "whole_run";
    if (!filter.empty() && filter != "*") {
      name.clear();
      for (char c : filter) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    const std::filesystem::path dir = std::filesystem::current_path() / "scratch" / name;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    if (!ec) std::filesystem::current_path(dir, ec);
  }
  return RUN_ALL_TESTS();
}
