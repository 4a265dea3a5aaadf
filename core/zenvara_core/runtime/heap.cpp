#include "zenvara_core/runtime/heap.hpp"

#include <asio/this_coro.hpp>

#include "zenvara_core/runtime/ticker.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zenvara_core::runtime {

void release_free_heap() {
#if defined(__GLIBC__)
  // 0: keep no padding at the top of the main heap; every arena's free
  // whole pages are returned as well.
  malloc_trim(0);
#endif
}

asio::awaitable<void> heap_release_loop(std::chrono::steady_clock::duration period) {
  Ticker ticker(co_await asio::this_coro::executor, period);
  co_await ticker.tick();  // due at once: nothing to give back yet
  for (;;) {
    co_await ticker.tick();
    release_free_heap();
  }
}

}  // namespace zenvara_core::runtime
