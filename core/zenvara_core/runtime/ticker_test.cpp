#include "zenvara_core/runtime/ticker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>

namespace zenvara_core::runtime {
namespace {

using namespace std::chrono_literals;
using Clock = Ticker::clock;

constexpr auto kTimeout = 20s;

struct Tick {
  Clock::time_point due;
  Clock::time_point returned;
};

struct Schedule {
  Clock::time_point start;
  std::vector<Tick> ticks;
};

// Waits `count` times; after the first tick the thread is held for `overrun`,
// as a run that takes longer than the period would.
asio::awaitable<void> record_ticks(Schedule* schedule, Clock::duration period,
                                   Clock::duration overrun, std::size_t count) {
  Ticker ticker(co_await asio::this_coro::executor, period);
  schedule->start = ticker.next_due();
  for (std::size_t i = 0; i < count; ++i) {
    Clock::time_point due = co_await ticker.tick();
    schedule->ticks.push_back(Tick{due, Clock::now()});
    if (i == 0) std::this_thread::sleep_for(overrun);
  }
}

TEST(Ticker, FirstTickReturnsAtOnceWithTheCreationInstant) {
  asio::io_context context;
  Schedule schedule;
  asio::co_spawn(context, record_ticks(&schedule, 10s, 0s, 2), asio::detached);
  // poll runs only what is ready: a wait of any length would stop it here.
  context.poll();
  ASSERT_EQ(schedule.ticks.size(), 1u);
  EXPECT_EQ(schedule.ticks[0].due, schedule.start);
}

TEST(Ticker, DueInstantsFollowTheFixedSchedule) {
  const auto period = 30ms;
  asio::io_context context;
  Schedule schedule;
  asio::co_spawn(context, record_ticks(&schedule, period, 0s, 5), asio::detached);
  context.run_for(kTimeout);
  ASSERT_EQ(schedule.ticks.size(), 5u);
  for (std::size_t k = 0; k < schedule.ticks.size(); ++k) {
    EXPECT_EQ(schedule.ticks[k].due, schedule.start + static_cast<int>(k) * period) << k;
    EXPECT_GE(schedule.ticks[k].returned, schedule.ticks[k].due) << "tick " << k << " came early";
  }
}

TEST(Ticker, InstantsMissedByAnOverrunAreServedBackToBack) {
  const auto period = 100ms;
  asio::io_context context;
  Schedule schedule;
  // The run after the first tick takes 3.5 periods: S + P, S + 2P and S + 3P
  // pass meanwhile.
  asio::co_spawn(context, record_ticks(&schedule, period, 350ms, 6), asio::detached);

  context.poll();
  // The three missed instants come without any wait; S + 4P lies ahead, so
  // only a thread stalled for the rest of a period could have served it too.
  ASSERT_GE(schedule.ticks.size(), 4u);

  context.run_for(kTimeout);
  ASSERT_EQ(schedule.ticks.size(), 6u);
  for (std::size_t k = 0; k < schedule.ticks.size(); ++k) {
    EXPECT_EQ(schedule.ticks[k].due, schedule.start + static_cast<int>(k) * period) << k;
    EXPECT_GE(schedule.ticks[k].returned, schedule.ticks[k].due) << k;
  }
}

TEST(Ticker, NonPositivePeriodIsRefused) {
  asio::io_context context;
  EXPECT_THROW(Ticker(context.get_executor(), 0s), std::invalid_argument);
  EXPECT_THROW(Ticker(context.get_executor(), -1s), std::invalid_argument);
}

}  // namespace
}  // namespace zenvara_core::runtime
