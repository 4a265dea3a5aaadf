#pragma once
// Timed pauses for tasks.

#include <chrono>

#include <asio/awaitable.hpp>

namespace zenvara_core::runtime {

/// Suspends the calling task (not its thread) for at least `duration`.
asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration);

}  // namespace zenvara_core::runtime
