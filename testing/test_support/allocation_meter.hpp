#pragma once
// Measures the most memory a piece of code holds at once through operator
// new on the calling thread, so that tests of hostile input can bound what a
// parse allocates. Replaces the global allocation functions: include this
// header in exactly one source file of a test executable. Sanitizers bring
// their own allocator, so under them nothing is measured.

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORBELIN_MEASURES_ALLOCATIONS 0
#else
#define ORBELIN_MEASURES_ALLOCATIONS 1
#endif

namespace zenvara_core::testing {

struct AllocationState {
  std::size_t live_bytes = 0;
  std::size_t peak_bytes = 0;
};

inline AllocationState& allocation_state() {
  thread_local AllocationState state;
  return state;
}

/// Peak bytes held at once on this thread since construction, above what
/// was held then.
class AllocationMeter {
 public:
  AllocationMeter() : base_(allocation_state().live_bytes) { allocation_state().peak_bytes = base_; }
  std::size_t peak_bytes() const { return allocation_state().peak_bytes - base_; }
  static constexpr bool kMeasures = ORBELIN_MEASURES_ALLOCATIONS != 0;

 private:
  std::size_t base_;
};

}  // namespace zenvara_core::testing

#if ORBELIN_MEASURES_ALLOCATIONS
// GCC sees malloc behind this operator new and free behind the matching
// delete, and at -O2 takes the pair for a mismatch; it is the standard way
// to replace the global allocation functions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  auto& state = zenvara_core::testing::allocation_state();
  state.live_bytes += malloc_usable_size(p);
  if (state.live_bytes > state.peak_bytes) state.peak_bytes = state.live_bytes;
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  // Memory freed on another thread than its own is counted off this one;
  // the parses measured here run on one thread.
  auto& state = zenvara_core::testing::allocation_state();
  const std::size_t size = malloc_usable_size(p);
  state.live_bytes = state.live_bytes > size ? state.live_bytes - size : 0;
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop
#endif
