#include "zenvara_core/runtime/wakeup.hpp"

#include <memory>
#include <system_error>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace zenvara_core::runtime {

void Wakeup::request(clock::duration delay) {
  std::function<void()> poke;
  {
    std::lock_guard lock(mutex_);
    const auto due = clock::now() + delay;
    if (!requested_ || due < *requested_) requested_ = due;
    poke = poke_;
  }
  if (poke) poke();
}

bool Wakeup::pending() const {
  std::lock_guard lock(mutex_);
  return requested_.has_value();
}

asio::awaitable<bool> Wakeup::wait_until(clock::time_point deadline) {
  // The timer lives on a strand of its own, and only the strand touches it:
  // a request from another thread is posted there as a cancellation.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  auto timer = std::make_shared<asio::steady_timer>(strand);
  auto wait = [this, strand, timer, deadline]() -> asio::awaitable<bool> {
    for (;;) {
      clock::time_point target = deadline;
      bool by_request = false;
      {
        std::lock_guard lock(mutex_);
        if (requested_ && *requested_ <= deadline) {
          target = *requested_;
          by_request = true;
        }
        if (clock::now() >= target) {
          poke_ = nullptr;
          if (by_request) requested_.reset();
          co_return by_request;
        }
        // Holds the timer, so a poke that comes late still finds it.
        poke_ = [strand, timer] { asio::post(strand, [timer] { timer->cancel(); }); };
      }
      timer->expires_at(target);
      std::error_code ignored;  // a cancellation only means: look again
      co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
  };
  co_return co_await asio::co_spawn(strand, wait(), asio::use_awaitable);
}

}  // namespace zenvara_core::runtime
