// Pictures decoded ahead of their first use, on a thread beside the caller.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfxx/texture.h"
#include "platform/os/os.h"

namespace gfxx {
namespace {

// What a file looked like when it was read: a file changed since is read again.
struct Stamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type written{};
  bool operator==(const Stamp& o) const { return size == o.size && written == o.written; }
};

bool StampOf(const std::string& file, Stamp* out) {
  std::error_code e;
  out->size = std::filesystem::file_size(file, e);
  if (e) return false;
  out->written = std::filesystem::last_write_time(file, e);
  return !e;
}

struct Entry {
  bool done = false;
  bool unchanged = false;  // the file stayed as it was while it was read
  Stamp stamp;
  os::Result result = os::kFail;
  Image image;
};

class Prefetcher {
 public:
  ~Prefetcher() { workers_.clear(); }  // joined before the entries they fill go

  void Start(const std::vector<std::string>& files) {
    std::vector<std::string> keys;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const std::string& f : files) {
        std::string key = os::ToHostPath(f.c_str());
        Stamp stamp;
        if (!StampOf(key, &stamp)) continue;  // a missing file is looked for at its use
        if (entries_.try_emplace(key).second) keys.push_back(std::move(key));
      }
      if (keys.empty()) return;
      waiting_ = true;
      os::Worker worker([this, keys] {
        for (const std::string& key : keys) {
          Entry decoded;
          const bool stamped = StampOf(key, &decoded.stamp);
          decoded.result = DecodeImageFileNow(key.c_str(), &decoded.image);
          Stamp after;
          // A file written to meanwhile is left for its use to read.
          decoded.unchanged = stamped && StampOf(key, &after) && after == decoded.stamp;
          decoded.done = true;
          {
            std::lock_guard<std::mutex> lock(mutex_);
            entries_[key] = std::move(decoded);
          }
          ready_.notify_all();
        }
      });
      if (!worker) {
        // No thread (the program is ending): each picture is read at its use.
        for (const std::string& key : keys) entries_.erase(key);
        waiting_ = !entries_.empty();
        return;
      }
      workers_.push_back(std::move(worker));
    }
  }

  // Waits for the decodes under way and frees what was not taken.
  void Drop() {
    std::vector<os::Worker> workers;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      workers.swap(workers_);
    }
    workers.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    waiting_ = false;
  }

  bool Take(const char* file, Image* out, os::Result* result) {
    if (!waiting_) return false;
    const std::string key = os::ToHostPath(file);
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    ready_.wait(lock, [&] { return it->second.done; });
    Entry entry = std::move(it->second);
    entries_.erase(it);
    waiting_ = !entries_.empty();
    lock.unlock();
    Stamp now;
    if (!entry.unchanged || !StampOf(key, &now) || !(now == entry.stamp)) return false;
    *out = std::move(entry.image);
    *result = entry.result;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::map<std::string, Entry> entries_;
  std::atomic<bool> waiting_{false};
  std::vector<os::Worker> workers_;
};

Prefetcher& Instance() {
  static Prefetcher prefetcher;
  return prefetcher;
}

}  // namespace

void PrefetchImageFiles(const std::vector<std::string>& files) { Instance().Start(files); }

void DropPrefetchedImages() { Instance().Drop(); }

bool TakePrefetchedImage(const char* file, Image* out, os::Result* result) {
  return Instance().Take(file, out, result);
}

}  // namespace gfxx
