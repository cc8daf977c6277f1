// Prefaulting memory for reading on a helper thread: the pages are mapped, their contents stay.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/os/os.h"

namespace {

std::size_t ResidentPages(void* start, std::size_t bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> flags((bytes + page - 1) / page);
  if (mincore(start, bytes, flags.data()) != 0) return 0;
  std::size_t n = 0;
  for (unsigned char f : flags) n += f & 1;
  return n;
}

TEST(PrefaultForReading, PagesAreMappedAndKeepTheirContents) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pages = 2048, bytes = pages * page;
  void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* p = static_cast<std::uint8_t*>(mapped);
  // The first page holds data; the rest were never touched.
  for (std::size_t i = 0; i < page; ++i) p[i] = static_cast<std::uint8_t>(i * 7 + 1);
  ASSERT_LT(ResidentPages(p, bytes), pages / 2);

  // Handed an unaligned range, it takes the whole pages inside it.
  os::PrefaultForReading(p + 1, bytes - 1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ResidentPages(p + page, bytes - page) < pages - 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(ResidentPages(p + page, bytes - page), pages - 1);

  for (std::size_t i = 0; i < page; ++i) ASSERT_EQ(p[i], static_cast<std::uint8_t>(i * 7 + 1)) << i;
  for (std::size_t i = page; i < bytes; i += 512) ASSERT_EQ(p[i], 0) << i;
  munmap(mapped, bytes);
}

}  // namespace
