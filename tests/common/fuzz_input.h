// For fuzz targets of readers that take a file name: the input is written to a file in a
// folder of the process's own (made in the current folder, removed at a normal exit).
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

inline void EnterWorkFolder() {
  static const bool entered = [] {
    static std::filesystem::path dir =
        std::filesystem::current_path() / ("fuzz_work_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::current_path(dir.parent_path(), ignored);
      std::filesystem::remove_all(dir, ignored);
    });
    return true;
  }();
  (void)entered;
}

// name uses '/' between folders; they are made as needed.
inline void WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  EnterWorkFolder();
  const std::filesystem::path p(name);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz
