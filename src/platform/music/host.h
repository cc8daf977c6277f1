// What the engine needs from the host: debug lines (through the os debug output) and
// whole-file reads below a search directory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace music::host {

void Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string CurrentDirectory();

// Maps a name with backslashes onto the host file system below base (the name
// itself when absolute), matching each component case-insensitively when the exact
// one is missing. Returns the path that exists, or "" when none does.
std::string ResolvePath(const std::string& base, const char* name);

bool IsReadableFile(const std::string& path);

constexpr std::size_t kMaxFileSize = std::size_t(64) << 20;

// Whole regular file, at most kMaxFileSize bytes.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out, std::string* why);

}  // namespace music::host
