#pragma once
// The task pool every host task runs on, and the pool for blocking work.

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

namespace zenvara_core::runtime {

/// A multi-threaded pool for coroutine tasks (one thread per core by
/// default) and a separate small pool for blocking work such as file reads.
class Runtime {
 public:
  explicit Runtime(std::size_t threads = 0);  // 0: the default size
  ~Runtime();                                 // stops both pools and joins them
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::thread_pool::executor_type executor();
  asio::thread_pool::executor_type blocking_executor();

  /// Starts a detached task. An exception that escapes it is logged at error
  /// level with the task's name (target "zenvara_core::runtime") and goes no further.
  void spawn(std::string name, asio::awaitable<void> task);

  /// Blocks the calling thread until both pools have no work left. For tests and tools.
  void join();
};

/// Runs `work` on the blocking pool and resumes the caller on its own executor.
template <typename F>
asio::awaitable<std::invoke_result_t<F>> run_blocking(Runtime& runtime, F work);

}  // namespace zenvara_core::runtime
