#pragma once
// For tests: starts a task on a context the test drives and keeps its result.
//
// asio::use_future is no use with poll(): it completes the future on a system
// thread, after poll may have returned. Here the result is stored by a handler
// that runs on the task's own context, so after a poll it is there or the task
// is still waiting.

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>

namespace zenvara_core::runtime::testing {

/// Empty until the task has finished; an exception from the task is rethrown
/// from the context's run or poll.
template <typename T>
using TaskResult = std::shared_ptr<std::optional<T>>;

template <typename Executor, typename T>
TaskResult<T> start_task(const Executor& executor, asio::awaitable<T> task) {
  auto result = std::make_shared<std::optional<T>>();
  asio::co_spawn(executor, std::move(task), [result](std::exception_ptr failure, T value) {
    if (failure) std::rethrow_exception(failure);
    result->emplace(std::move(value));
  });
  return result;
}

}  // namespace zenvara_core::runtime::testing
