/*
 * Start stamps each file by size and write time, enters it in entries_ as pending, and hands the
 * new keys to a worker that fills them in one by one. Take waits for an entry's done flag, removes
 * the entry and compares stamps before handing its value over. mutex_ guards entries_ and
 * workers_, while waiting_ lets Take return early without the lock.
 */
#include "platform/os/prefetch.h"

#include <chrono>
#include <filesystem>
#include <utility>

namespace os {

bool FilePrefetch::StampOf(const std::string& file, Stamp* out) {
  std::error_code e;
  out->size = std::filesystem::file_size(file, e);
  if (e) return false;
  const auto written = std::filesystem::last_write_time(file, e);
  out->written = std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count();
  return !e;
}

void FilePrefetch::Start(const std::vector<std::string>& files) {
  std::vector<std::string> keys;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& f : files) {
    std::string key = ToHostPath(f.c_str());
    Stamp stamp;
    if (!StampOf(key, &stamp)) continue;  // a missing file is looked for at its use
    // A file listed twice, or still entered from an earlier Start, is not queued again.
    if (entries_.try_emplace(key).second) keys.push_back(std::move(key));
  }
  if (keys.empty()) return;
  waiting_ = true;
  Worker worker([this, keys] {
    for (const std::string& key : keys) {
      Entry made;
      const bool stamped = StampOf(key, &made.stamp);
      made.value = make_(key);
      Stamp after;
      // A file written to meanwhile is left for its use to read.
      made.unchanged = stamped && StampOf(key, &after) && after == made.stamp;
      made.done = true;
      {
        std::lock_guard<std::mutex> done(mutex_);
        // The pending entry is still there: Take erases it only once done is set, and Drop joins
        // the workers before clearing.
        entries_[key] = std::move(made);
      }
      ready_.notify_all();
    }
  });
  if (!worker) {
    // No thread (the program is ending): each file is read at its use.
    for (const std::string& key : keys) entries_.erase(key);
    waiting_ = !entries_.empty();
    return;
  }
  workers_.push_back(std::move(worker));
}

std::shared_ptr<void> FilePrefetch::Take(const char* file) {
  if (!waiting_ || file == nullptr) return nullptr;
  const std::string key = ToHostPath(file);
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  ready_.wait(lock, [&] { return it->second.done; });
  Entry entry = std::move(it->second);
  entries_.erase(it);
  waiting_ = !entries_.empty();
  lock.unlock();
  Stamp now;
  if (!entry.unchanged || !StampOf(key, &now) || !(now == entry.stamp)) return nullptr;
  return std::move(entry.value);
}

void FilePrefetch::Drop() {
  std::vector<Worker> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workers.swap(workers_);
  }
  // Joined without mutex_ held, since a worker needs it to store its entry; holding it here would
  // deadlock.
  workers.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
  waiting_ = false;
}

}  // namespace os
