/*
 * Formats debug lines, maps backslashed names onto host paths and reads whole files. ResolvePath
 * walks a name one component at a time, letting FindEntry correct the case of each against the
 * directory found so far. Inside that walk an empty path stands for the root, so joining with a
 * slash works there too. Lookup failures come back as an empty string or false.
 */
#include "platform/music/host.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/os/os.h"

namespace music::host {

void Debug(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  // Longer text is cut to 1022 characters, so the newline and the null still fit at indexes 1022
  // and 1023. A formatting failure prints an empty line.
  std::size_t end = n < 0 ? 0 : std::min<std::size_t>(std::size_t(n), sizeof line - 2);
  line[end] = '\n';
  line[end + 1] = 0;
  os::DebugOutput(line);
}

std::string CurrentDirectory() {
  char buffer[4096];
  if (!getcwd(buffer, sizeof buffer)) return ".";
  return buffer;
}

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals part, exactly or else ignoring case.
bool FindEntry(const std::string& dir, const std::string& part, std::string* found) {
  // The exact name is tried first, so it wins over entries differing only in case; among those,
  // the first one readdir returns is taken.
  const std::string exact = dir + "/" + part;
  if (Exists(exact)) {
    *found = exact;
    return true;
  }
  DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, part.c_str()) == 0) {
      *found = dir + "/" + e->d_name;
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

}  // namespace

std::string ResolvePath(const std::string& base, const char* name) {
  if (!name || !*name) return "";
  std::string unix(name);
  for (char& c : unix)
    if (c == '\\') c = '/';
  std::string path = unix[0] == '/' ? "" : (base.empty() ? CurrentDirectory() : base);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") path.clear();
  std::size_t pos = unix[0] == '/' ? 1 : 0;
  while (pos <= unix.size()) {
    std::size_t next = unix.find('/', pos);
    if (next == std::string::npos) next = unix.size();
    const std::string part = unix.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      path += "/..";
      continue;
    }
    std::string found;
    if (!FindEntry(path, part, &found)) return "";
    path = found;
    // pos is still within the name only when a slash followed this part: in a/b, a must be a
    // directory while b may be a file.
    if (pos <= unix.size() && !IsDirectory(path)) return "";
  }
  return path;
}

bool IsReadableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out, std::string* why) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *why = "file not found";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    return false;
  }
  if (std::size_t(st.st_size) > kMaxFileSize) {
    *why = "file too large";
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *why = "cannot open the file";
    return false;
  }
  out->resize(std::size_t(st.st_size));
  const std::size_t got = out->empty() ? 0 : std::fread(out->data(), 1, out->size(), f);
  std::fclose(f);
  // A file that shrank after stat gives a short read and fails here; out holds the file only when
  // the result is true.
  if (got != out->size()) {
    *why = "cannot read the file";
    return false;
  }
  return true;
}

}  // namespace music::host
