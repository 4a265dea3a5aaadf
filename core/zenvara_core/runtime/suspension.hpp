#pragma once
// Suspending a task until another thread decides it may go on: the building
// block of the async lock and the broadcast channel.

#include <functional>
#include <utility>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

namespace zenvara_core::runtime::detail {

/// The continuation of a suspended task. Calling `resume` posts the task to
/// its own executor; it never runs the task on the caller's stack, so it may
/// be called while a lock is held. Dropping a `Resumption` unresumed destroys
/// the suspended task. Either way the task's executor is used, so a holder of
/// resumptions must resume or drop them while that executor's context lives.
class Resumption {
 public:
  template <typename Handler>
  explicit Resumption(Handler handler) {
    // Without this the executor would look idle while the task is parked.
    auto work = asio::prefer(asio::get_associated_executor(handler),
                             asio::execution::outstanding_work.tracked);
    post_ = [handler = std::move(handler), work = std::move(work)]() mutable {
      asio::post(std::move(handler));
    };
  }

  void resume() && {
    auto post = std::move(post_);
    post();
  }

 private:
  std::move_only_function<void()> post_;
};

/// Suspends the calling task and hands its `Resumption` to `park`, which runs
/// once the task is suspended. `park` either keeps the resumption for later or
/// resumes it at once (for instance when the awaited condition turned true in
/// the meantime).
///
/// While parked the task counts as outstanding work of its executor, the same
/// as a task waiting on a timer: a pool's join waits for it.
template <typename Park>
asio::awaitable<void> suspend(Park park) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [park = std::move(park)](auto handler) mutable {
        park(Resumption(std::move(handler)));
      },
      asio::use_awaitable);
}

}  // namespace zenvara_core::runtime::detail
