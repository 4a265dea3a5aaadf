/*
 * Checks where tasks run, what becomes of their exceptions, and how `run_blocking` hands results
 * back. Tests of the pool itself build a `Runtime` and wait through a promise or `join`. The
 * others drive an `io_context` on the test thread, so thread ids show which executor ran each
 * step. Every timed wait is bounded by `kTimeout`.
 */
#include "zenvara_core/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "test_support/test_task.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/runtime/sleep.hpp"

namespace zenvara_core::runtime {
namespace {

using namespace std::chrono_literals;

constexpr auto kTimeout = 20s;

// The unreachable `co_return` makes this a coroutine, so the throw happens when the task runs and
// not at the call.
asio::awaitable<void> fail_with(std::string text) {
  throw std::runtime_error(text);
  co_return;
}

asio::awaitable<void> fulfil(std::promise<std::thread::id>* done) {
  done->set_value(std::this_thread::get_id());
  co_return;
}

TEST(Runtime, DefaultSizeIsOneThreadPerCoreAndAtLeastTwo) {
  Runtime runtime;
  EXPECT_GE(runtime.thread_count(), 2u);
  EXPECT_GE(runtime.thread_count(), std::thread::hardware_concurrency());
}

TEST(Runtime, SpawnedTaskRunsOnAPoolThread) {
  Runtime runtime(2);
  std::promise<std::thread::id> done;
  auto ran_on = done.get_future();
  runtime.spawn("probe", fulfil(&done));
  ASSERT_EQ(ran_on.wait_for(kTimeout), std::future_status::ready);
  EXPECT_NE(ran_on.get(), std::this_thread::get_id());
}

TEST(Runtime, ExceptionEscapingATaskIsLoggedWithTheTaskNameAndIsNotFatal) {
  // Declared before the runtime, so it is destroyed only after the pool's threads have been
  // joined.
  log::Capture capture;
  Runtime runtime(2);
  runtime.spawn("dsn_poll_loop", fail_with("feed exploded"));

  // The pool goes on serving tasks after the failure.
  std::promise<std::thread::id> done;
  auto later = done.get_future();
  runtime.spawn("later", fulfil(&done));
  ASSERT_EQ(later.wait_for(kTimeout), std::future_status::ready);
  // The second task can finish while the first one's failure is still being logged on the other
  // thread; joining waits for both before the capture is read.
  runtime.join();

  EXPECT_TRUE(capture.contains(log::Level::error, kLogTarget,
                               "Task \"dsn_poll_loop\" failed: feed exploded"))
      << ::testing::PrintToString(capture.messages(kLogTarget));
}

TEST(Runtime, NonStandardExceptionIsLoggedToo) {
  log::Capture capture;
  asio::io_context context;
  spawn(context.get_executor(), "odd", []() -> asio::awaitable<void> {
    // An `int` does not derive from `std::exception`, so this reaches the logger's `catch (...)`
    // branch.
    throw 42;
    co_return;
  }());
  // Returns as soon as the context runs out of work; the timeout is only an upper bound.
  context.run_for(kTimeout);
  EXPECT_TRUE(capture.contains(log::Level::error, kLogTarget,
                               "Task \"odd\" failed: unknown exception"));
}

TEST(Runtime, JoinWaitsForSuspendedTasks) {
  Runtime runtime(2);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  // The flag is a parameter, not a capture: the coroutine frame keeps its own copy, while the
  // lambda object is gone once this statement ends.
  runtime.spawn("sleeper", [](std::shared_ptr<std::atomic<bool>> flag) -> asio::awaitable<void> {
    co_await sleep_for(20ms);
    flag->store(true);
  }(finished));
  runtime.join();
  EXPECT_TRUE(finished->load());
}

asio::awaitable<std::thread::id> blocking_caller(std::thread::id* work_thread,
                                                 std::thread::id* resumed_on) {
  // Taken before the first suspension, to compare with the thread the task resumes on.
  std::thread::id caller = std::this_thread::get_id();
  int answer = co_await run_blocking([work_thread] {
    *work_thread = std::this_thread::get_id();
    return 42;
  });
  EXPECT_EQ(answer, 42);
  *resumed_on = std::this_thread::get_id();
  co_return caller;
}

TEST(RunBlocking, WorkRunsOffTheCallerAndTheCallerResumesOnItsOwnExecutor) {
  asio::io_context context;
  std::thread::id work_thread;
  std::thread::id resumed_on;
  auto caller =
      testing::start_task(context.get_executor(), blocking_caller(&work_thread, &resumed_on));
  context.run_for(kTimeout);
  ASSERT_TRUE(*caller);
  // The io_context runs on this thread only: resuming anywhere else would be a fault.
  EXPECT_EQ(**caller, std::this_thread::get_id());
  EXPECT_EQ(resumed_on, std::this_thread::get_id());
  EXPECT_NE(work_thread, std::this_thread::get_id());
}

asio::awaitable<std::string> failing_read() {
  try {
    // The lambda returns `int`, so this takes the path that carries a value; the exception
    // surfaces at the `co_await`.
    co_await run_blocking([]() -> int { throw std::runtime_error("no such file"); });
  } catch (const std::runtime_error& e) {
    co_return e.what();
  }
  co_return "no exception";
}

TEST(RunBlocking, ExceptionReachesTheAwaitingTask) {
  asio::io_context context;
  auto outcome = testing::start_task(context.get_executor(), failing_read());
  context.run_for(kTimeout);
  EXPECT_EQ(*outcome, std::string("no such file"));
}

// A result that can be neither copied nor default-constructed, and work without one.
struct Contents {
  // Declaring this constructor removes the default one, and the `unique_ptr` member rules out
  // copying.
  explicit Contents(std::string text) : text(std::make_unique<std::string>(std::move(text))) {}
  std::unique_ptr<std::string> text;
};

asio::awaitable<std::string> move_only_read() {
  bool side_effect = false;
  // Capturing a local by reference works because this frame stays suspended until the work has
  // ended.
  co_await run_blocking([&side_effect] { side_effect = true; });
  // The result is built inside an optional on the blocking pool and moved out in the caller.
  Contents contents = co_await run_blocking([] { return Contents("[]"); });
  co_return side_effect ? *contents.text : "work without a result did not run";
}

TEST(RunBlocking, CarriesMoveOnlyResultsAndVoidWork) {
  asio::io_context context;
  auto outcome = testing::start_task(context.get_executor(), move_only_read());
  context.run_for(kTimeout);
  EXPECT_EQ(*outcome, std::string("[]"));
}

}  // namespace
}  // namespace zenvara_core::runtime
