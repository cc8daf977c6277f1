/*
 * Gives the program file access, directories, file times and zeroed memory blocks on top of POSIX
 * and C stdio. Names pass through ToHostPath first, which turns backslashes into slashes and finds
 * entries whose case differs on disk. File and MemBlock are owned by the caller, who hands them
 * back to Close and Free exactly once. Failures come back as null, false, zero, -1 or an empty
 * string, not as exceptions.
 */
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/os.h"

namespace os {

struct File {
  std::FILE* stream;
};

struct MemBlock {
  std::uint32_t size;
  char* bytes;
};

namespace {

// Uses lstat, so a symbolic link counts as present even when its target is missing; the two checks
// below follow links.
bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first entry of `dir` whose name equals `name` without regard to case.
bool FindCaseless(const std::string& dir, const std::string& name, std::string* found) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool ok = false;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      *found = e->d_name;
      ok = true;
      break;
    }
  }
  ::closedir(d);
  return ok;
}

}  // namespace

// With "data/snd/A.WAV" on disk, "Data\Snd\a.wav" fails the direct check and is then matched part
// by part to the real name. Null gives an empty path.
std::string ToHostPath(const char* name) {
  if (name == nullptr) return {};
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty() || PathExists(path)) return path;

  // Walk the components, replacing each missing one by its caseless match; once one has
  // no match the rest is kept as given.
  auto join = [](const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    return a.back() == '/' ? a + b : a + "/" + b;
  };
  std::string result = path[0] == '/' ? "/" : "";
  bool matching = true;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(pos, slash - pos);
    // Steps past the slash; repeated slashes yield empty parts, which are skipped.
    pos = slash + 1;
    if (part.empty()) continue;
    std::string candidate = join(result, part);
    if (matching && part != "." && part != ".." && !PathExists(candidate)) {
      std::string found;
      if (FindCaseless(result.empty() ? "." : result, part, &found)) {
        candidate = join(result, found);
      } else {
        // Below a missing directory nothing can match, so the later directory scans are saved.
        matching = false;
      }
    }
    result = candidate;
  }
  return result;
}

File* OpenForRead(const char* name) {
  std::string path = ToHostPath(name);
  if (path.empty() || !IsRegularFile(path)) return nullptr;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return nullptr;
  return new File{f};
}

// Truncates an existing file, including one whose name differs only in case. A new file keeps the
// spelling given.
File* OpenForWrite(const char* name) {
  std::string path = ToHostPath(name);
  if (path.empty() || IsDirectory(path)) return nullptr;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return nullptr;
  return new File{f};
}

// Asks the descriptor, so bytes still in the stream's write buffer are not counted.
std::int64_t FileSize(File* file) {
  if (file == nullptr) return -1;
  struct stat st;
  if (::fstat(::fileno(file->stream), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::uint32_t ReadBytes(File* file, void* buffer, std::uint32_t count) {
  if (file == nullptr || (buffer == nullptr && count != 0)) return 0;
  return static_cast<std::uint32_t>(std::fread(buffer, 1, count, file->stream));
}

std::uint32_t WriteBytes(File* file, const void* buffer, std::uint32_t count) {
  if (file == nullptr || (buffer == nullptr && count != 0)) return 0;
  return static_cast<std::uint32_t>(std::fwrite(buffer, 1, count, file->stream));
}

bool Close(File* file) {
  if (file == nullptr) return false;
  // fclose writes out buffered data, so a failed write may show only here. The File is deleted
  // either way.
  const bool ok = std::fclose(file->stream) == 0;
  delete file;
  return ok;
}

bool FileExists(const char* name) { return IsRegularFile(ToHostPath(name)); }

bool DirectoryExists(const char* name) { return IsDirectory(ToHostPath(name)); }

bool CreateDirectory(const char* name) {
  std::string path = ToHostPath(name);
  if (path.empty()) return false;
  // A directory that already exists counts as success. Only the last component is made; its parent
  // must exist.
  return ::mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && IsDirectory(path));
}

bool FileModifiedTime(const char* name, std::int64_t* secondsSince1970) {
  if (secondsSince1970 == nullptr) return false;
  struct stat st;
  if (::stat(ToHostPath(name).c_str(), &st) != 0) return false;
  *secondsSince1970 = static_cast<std::int64_t>(st.st_mtime);
  return true;
}

std::string ExecutablePath() {
  std::vector<char> buf(4096);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  // readlink adds no terminating zero, so the length comes from its return value.
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

MemBlock* AllocZeroed(std::uint32_t size) {
  // calloc may return null for size 0, which would look like a failure, so one byte is requested
  // while the block still reports size 0.
  char* bytes = static_cast<char*>(std::calloc(size == 0 ? 1 : size, 1));
  if (bytes == nullptr) return nullptr;
  return new MemBlock{size, bytes};
}

std::uint32_t BlockSize(MemBlock* block) { return block ? block->size : 0; }

char* Lock(MemBlock* block) { return block ? block->bytes : nullptr; }

// Blocks never move, so there is nothing to release.
void Unlock(MemBlock*) {}

void Free(MemBlock* block) {
  if (block == nullptr) return;
  std::free(block->bytes);
  delete block;
}

}  // namespace os
