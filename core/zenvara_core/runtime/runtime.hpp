#pragma once
// The task pool every host task runs on, and the pool for blocking work.

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

namespace zenvara_core::runtime {

/// Log target of the runtime's own records.
inline constexpr const char* kLogTarget = "zenvara_core::runtime";

/// A multi-threaded pool for coroutine tasks: one thread per core, at least two.
class Runtime {
 public:
  using executor_type = asio::thread_pool::executor_type;

  /// `threads` 0 means the default size.
  explicit Runtime(std::size_t threads = 0);
  /// Stops the pool and joins its threads; tasks not finished are destroyed
  /// without resuming. Tasks parked elsewhere (in an `AsyncRwLock` queue, on a
  /// broadcast receiver, in `run_blocking`) still refer to this pool: let them
  /// finish, or destroy what holds them, before the `Runtime` goes.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  executor_type executor() { return pool_.get_executor(); }
  std::size_t thread_count() const { return threads_; }

  /// Starts a detached task. An exception that escapes it is logged at error
  /// level with the task's name and goes no further.
  void spawn(std::string name, asio::awaitable<void> task);

  /// Blocks the calling thread until no task is left, neither running nor
  /// waiting, then ends the pool's threads. The pool takes no work afterwards.
  /// For tests and tools.
  void join();

  /// Asks the pool to stop: running handlers finish, nothing else starts.
  void stop();

  /// The default number of task threads on this machine.
  static std::size_t default_thread_count();

 private:
  std::size_t threads_;
  asio::thread_pool pool_;
};

/// Starts a detached task on `executor`, logging an exception that escapes it
/// (target "zenvara_core::runtime", with the task's name) instead of letting
/// it end the thread. Usable from inside a task without a `Runtime` at hand.
void spawn(const asio::any_io_executor& executor, std::string name, asio::awaitable<void> task);

/// The process-wide pool for blocking work (file reads), created on first use
/// and joined when the process's statics are destroyed. Kept apart so that a
/// slow disk never holds up the task threads.
asio::thread_pool::executor_type blocking_executor();

namespace detail {

template <typename F>
asio::awaitable<void> call_blocking_void(F work) {
  std::move(work)();
  co_return;
}

// The value travels in an optional because a failed spawn completes with a
// default-constructed result, which not every result type has.
template <typename F>
asio::awaitable<std::optional<std::invoke_result_t<F>>> call_blocking_value(F work) {
  co_return std::optional<std::invoke_result_t<F>>(std::in_place, std::move(work)());
}

}  // namespace detail

/// Runs `work` on the blocking pool and resumes the caller on its own executor
/// with the result. An exception thrown by `work` is rethrown in the caller.
template <typename F>
asio::awaitable<std::invoke_result_t<F>> run_blocking(F work) {
  using Result = std::invoke_result_t<F>;
  if constexpr (std::is_void_v<Result>) {
    co_await asio::co_spawn(blocking_executor(), detail::call_blocking_void(std::move(work)),
                            asio::use_awaitable);
  } else {
    std::optional<Result> result = co_await asio::co_spawn(
        blocking_executor(), detail::call_blocking_value(std::move(work)), asio::use_awaitable);
    co_return std::move(*result);
  }
}

}  // namespace zenvara_core::runtime
