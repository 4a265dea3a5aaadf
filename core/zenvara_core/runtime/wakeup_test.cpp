/*
 * Runs waits on a two-thread pool and checks what ended them: the deadline, or a request made
 * before or during the wait. A coroutine measures the wait and hands its Outcome back through a
 * future, while the test's own thread makes the requests and blocks on the result. Where a request
 * has to end the wait, the timeout is an hour, so a lost request cannot pass for a deadline.
 */
#include "zenvara_core/runtime/wakeup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

namespace zenvara_core::runtime {
namespace {

using namespace std::chrono_literals;
using Clock = Wakeup::clock;

struct Outcome {
  bool by_request;
  Clock::duration waited;
};

asio::awaitable<Outcome> timed_wait(Wakeup* wakeup, Clock::duration timeout) {
  // Taken inside the coroutine, so time spent queued on the pool does not count as waiting.
  const auto start = Clock::now();
  const bool by_request = co_await wakeup->wait_until(start + timeout);
  co_return Outcome{by_request, Clock::now() - start};
}

std::future<Outcome> start_wait(asio::thread_pool& pool, Wakeup& wakeup, Clock::duration timeout) {
  return asio::co_spawn(pool, timed_wait(&wakeup, timeout), asio::use_future);
}

TEST(Wakeup, EndsAtTheDeadlineWithoutARequest) {
  asio::thread_pool pool(2);
  Wakeup wakeup;
  const auto outcome = start_wait(pool, wakeup, 50ms).get();
  EXPECT_FALSE(outcome.by_request);
  EXPECT_GE(outcome.waited, 50ms);
}

TEST(Wakeup, ARequestFromAnotherThreadEndsALongWaitAndIsUsedUp) {
  asio::thread_pool pool(2);
  Wakeup wakeup;
  auto waiting = start_wait(pool, wakeup, 1h);
  std::this_thread::sleep_for(20ms);  // the wait has begun, or begins with the request pending: both end it
  wakeup.request(0ms);
  // Bounds a failure: if the request were lost, get() below would block for up to the hour.
  ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(waiting.get().by_request);
  EXPECT_FALSE(wakeup.pending());
  // Used up: the next wait runs to its deadline.
  EXPECT_FALSE(start_wait(pool, wakeup, 30ms).get().by_request);
}

TEST(Wakeup, ARequestMadeBeforeTheWaitIsKeptAndABurstIsServedOnce) {
  asio::thread_pool pool(2);
  Wakeup wakeup;
  wakeup.request(40ms);
  wakeup.request(1h);  // later than the pending one: the earlier instant stays
  EXPECT_TRUE(wakeup.pending());
  const auto outcome = start_wait(pool, wakeup, 1h).get();
  EXPECT_TRUE(outcome.by_request);
  EXPECT_LT(outcome.waited, 1h);
  EXPECT_FALSE(wakeup.pending());
}

TEST(Wakeup, ADeadlineBeforeTheRequestedInstantWinsAndKeepsTheRequest) {
  asio::thread_pool pool(2);
  Wakeup wakeup;
  wakeup.request(1h);
  // The deadline is 20 ms away and the request an hour, so the wait returns false and leaves the
  // request for a later wait.
  EXPECT_FALSE(start_wait(pool, wakeup, 20ms).get().by_request);
  EXPECT_TRUE(wakeup.pending());
}

}  // namespace
}  // namespace zenvara_core::runtime
