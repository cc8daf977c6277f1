// Files read ahead of their first use, for the rest of the platform layer (not for the
// program's own code).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/os.h"

namespace os {

// Makes a value from each file on a worker of its own (Normal priority: what it makes is
// waited for). A value is taken once, by the next Take of its file, and only when the file
// has not changed since it was read; a file changed meanwhile, a later Take, and any file
// after Drop are left for the caller to read.
class FilePrefetch {
 public:
  // Runs on the worker, from the file's host path; null when the file cannot be used.
  using Make = std::function<std::shared_ptr<void>(const std::string& hostPath)>;

  explicit FilePrefetch(Make make) : make_(std::move(make)) {}
  ~FilePrefetch() { workers_.clear(); }  // joined before the entries they fill go
  FilePrefetch(const FilePrefetch&) = delete;
  FilePrefetch& operator=(const FilePrefetch&) = delete;

  // Program file names; a missing file is not prefetched.
  void Start(const std::vector<std::string>& files);
  // The value made from the file, waiting for it if it is not ready yet; null when the
  // file was not prefetched, changed, or its value was already taken. Cheap once every
  // value was taken or dropped.
  std::shared_ptr<void> Take(const char* file);
  // Waits for the values under way and frees what nobody took.
  void Drop();

 private:
  struct Stamp {
    std::uintmax_t size = 0;
    std::int64_t written = 0;  // nanoseconds
    bool operator==(const Stamp& o) const { return size == o.size && written == o.written; }
  };
  struct Entry {
    bool done = false;
    bool unchanged = false;  // the file stayed as it was while it was read
    Stamp stamp;
    std::shared_ptr<void> value;
  };
  static bool StampOf(const std::string& file, Stamp* out);

  Make make_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::map<std::string, Entry> entries_;
  std::atomic<bool> waiting_{false};
  std::vector<Worker> workers_;
};

}  // namespace os
