#include "zenvara_core/runtime/ticker.hpp"

#include <stdexcept>

#include <asio/use_awaitable.hpp>

namespace zenvara_core::runtime {

Ticker::Ticker(asio::any_io_executor executor, clock::duration period)
    : timer_(std::move(executor)), period_(period), next_due_(clock::now()) {
  // A period of zero would make every wait return at once, for ever.
  if (period <= clock::duration::zero()) {
    throw std::invalid_argument("ticker period must be positive");
  }
}

asio::awaitable<Ticker::clock::time_point> Ticker::tick() {
  const clock::time_point due = next_due_;
  if (clock::now() < due) {
    timer_.expires_at(due);
    co_await timer_.async_wait(asio::use_awaitable);
  }
  // The next instant follows the schedule, not the moment this wait ended:
  // that is what makes missed instants come back to back.
  next_due_ = due + period_;
  co_return due;
}

}  // namespace zenvara_core::runtime
