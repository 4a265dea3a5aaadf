#pragma once
// A periodic timer that keeps to a fixed schedule and catches up after overruns.

#include <chrono>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

namespace zenvara_core::runtime {

/// Due at S, S + P, S + 2P, ... where S is the instant of construction and P
/// the period. `tick` waits for the next due instant; when that instant has
/// passed already it returns at once, so the instants missed by a run that
/// overran are served back to back until the schedule is met again.
///
/// One task waits on a ticker at a time; the ticker is not shared between tasks.
class Ticker {
 public:
  using clock = std::chrono::steady_clock;

  /// `period` must be positive. Waits run on `executor`, normally the owning
  /// task's own (`co_await asio::this_coro::executor`).
  Ticker(asio::any_io_executor executor, clock::duration period);

  /// Waits until the next due instant (not at all when it has passed) and
  /// returns that instant. The first call returns the construction instant.
  asio::awaitable<clock::time_point> tick();

  clock::duration period() const { return period_; }
  /// The instant the next `tick` serves.
  clock::time_point next_due() const { return next_due_; }

 private:
  asio::steady_timer timer_;
  clock::duration period_;
  clock::time_point next_due_;
};

}  // namespace zenvara_core::runtime
