#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/os/os.h"

namespace os {

void PrefaultForReading(void* start, std::size_t bytes) {
#ifdef MADV_POPULATE_READ
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto from = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
  const auto to = (reinterpret_cast<std::uintptr_t>(start) + bytes) / page * page;
  if (to <= from) return;
  // A kernel operation, not a store: it races with nothing the program does meanwhile.
  static Worker prefault;
  prefault = Worker([from, to] { madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ); },
                      nullptr, Worker::Priority::Normal);
#else
  (void)start;
  (void)bytes;
#endif
}

}  // namespace os
