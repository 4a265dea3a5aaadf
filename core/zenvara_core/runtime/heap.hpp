#pragma once
// Giving freed heap memory back to the system.

#include <chrono>

#include <asio/awaitable.hpp>

namespace zenvara_core::runtime {

/// Returns the free pages the allocator keeps after a burst of work (a
/// trajectory refresh parses megabytes of answers on pool threads, and each
/// thread's arena keeps what it freed) to the system. A no-op where the
/// allocator cannot do it.
void release_free_heap();

/// Calls `release_free_heap` once every `period`, for ever: after each burst
/// the process shrinks back within a period.
asio::awaitable<void> heap_release_loop(std::chrono::steady_clock::duration period);

}  // namespace zenvara_core::runtime
