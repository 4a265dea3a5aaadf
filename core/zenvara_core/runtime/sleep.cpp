/*
 * Suspends a task on a steady timer that uses the task's own executor and lives in the coroutine
 * frame throughout the wait.
 */
#include "zenvara_core/runtime/sleep.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace zenvara_core::runtime {

asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration) {
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace zenvara_core::runtime
