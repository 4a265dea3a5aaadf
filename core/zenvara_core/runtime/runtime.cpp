/*
 * Runs tasks on a thread pool and turns an exception that escapes one into a log record. The
 * member `spawn` forwards to the free `spawn`, which passes a `TaskFailureLogger` to `co_spawn` as
 * completion handler. Blocking work gets a separate static pool.
 */
#include "zenvara_core/runtime/runtime.hpp"

#include <algorithm>
#include <thread>

#include "zenvara_core/log/log.hpp"

namespace zenvara_core::runtime {

namespace {

// File reads are short and few; two threads keep one slow read from queueing
// the next behind it.
constexpr std::size_t kBlockingThreads = 2;

class TaskFailureLogger {
 public:
  explicit TaskFailureLogger(std::string name) : name_(std::move(name)) {}

  void operator()(std::exception_ptr failure) const {
    if (!failure) return;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      log::error(kLogTarget, "Task \"{}\" failed: {}", name_, e.what());
    } catch (...) {
      log::error(kLogTarget, "Task \"{}\" failed: unknown exception", name_);
    }
  }

 private:
  std::string name_;
};

}  // namespace

// `threads_` is declared before `pool_`, so the 0 is already resolved when the pool reads it.
Runtime::Runtime(std::size_t threads)
    : threads_(threads == 0 ? default_thread_count() : threads), pool_(threads_) {}

Runtime::~Runtime() {
  // Stopping first keeps the join from waiting for tasks still suspended on a timer.
  pool_.stop();
  pool_.join();
}

std::size_t Runtime::default_thread_count() {
  // `hardware_concurrency` may return 0 when the count is unknown; the result is then 2.
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

void Runtime::spawn(std::string name, asio::awaitable<void> task) {
  runtime::spawn(pool_.get_executor(), std::move(name), std::move(task));
}

void Runtime::join() { pool_.join(); }

void Runtime::stop() { pool_.stop(); }

void spawn(const asio::any_io_executor& executor, std::string name, asio::awaitable<void> task) {
  asio::co_spawn(executor, std::move(task), TaskFailureLogger(std::move(name)));
}

asio::thread_pool::executor_type blocking_executor() {
  static asio::thread_pool pool(kBlockingThreads);
  return pool.get_executor();
}

}  // namespace zenvara_core::runtime
