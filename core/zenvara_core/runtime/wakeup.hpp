#pragma once
// A wait that ends at a deadline or, earlier, when another thread asks for it:
// how a periodic loop is told to run its work now rather than at its next tick.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include <asio/awaitable.hpp>

namespace zenvara_core::runtime {

class Wakeup {
 public:
  using clock = std::chrono::steady_clock;

  Wakeup() = default;
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  /// Any thread: the current or next wait ends `delay` from now at the
  /// latest. A request already pending keeps its earlier instant, so a burst
  /// of requests is served once, and a stream of them cannot put it off.
  void request(clock::duration delay);

  /// Whether a request is pending.
  bool pending() const;

  /// One task at a time: waits until `deadline` or a requested instant,
  /// whichever comes first (not at all when it has passed). True when a
  /// request ended the wait; that request is then used up.
  asio::awaitable<bool> wait_until(clock::time_point deadline);

 private:
  mutable std::mutex mutex_;
  std::optional<clock::time_point> requested_;
  // Set while a wait runs: makes that wait look at `requested_` again.
  std::function<void()> poke_;
};

}  // namespace zenvara_core::runtime
