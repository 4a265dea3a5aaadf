#include "zenvara_core/runtime/heap.hpp"

#include <unistd.h>

#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace zenvara_core::runtime {
namespace {

// Resident pages of this process, from /proc/self/statm.
long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif

TEST(ReleaseFreeHeap, ReturnsWhatAnotherThreadFreedToTheSystem) {
  if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
  // Small blocks, as parsing leaves them, in a thread's own arena; freed
  // with a few kept alive at the end so the arena cannot simply shrink.
  constexpr int kBlocks = 40000;
  constexpr std::size_t kBlockBytes = 1000;
  std::vector<std::unique_ptr<char[]>> kept;
  std::thread([&] {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < kBlocks; ++i) {
      blocks.emplace_back(new char[kBlockBytes]);
      blocks.back()[0] = 1;
      blocks.back()[kBlockBytes - 1] = 1;
    }
    kept.push_back(std::move(blocks.back()));
  }).join();
  const long before = resident_bytes();
  release_free_heap();
  const long after = resident_bytes();
  // 40 MB were freed; at least half of them go back.
  EXPECT_GT(before - after, 20'000'000) << "resident before " << before << ", after " << after;
}

}  // namespace
}  // namespace zenvara_core::runtime
