#pragma once
// A bounded many-to-many channel where every receiver sees every value sent
// after it subscribed, and a receiver that falls too far behind is told how
// many values it lost.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>
#include <fmt/format.h>

#include "zenvara_core/runtime/suspension.hpp"

namespace zenvara_core::runtime::broadcast {

/// A send found no receiver; the value was dropped.
struct SendError {
  std::string_view text() const { return "no receiver is subscribed"; }
  bool operator==(const SendError&) const = default;
};

enum class RecvErrorKind {
  /// The receiver fell more than the capacity behind and lost the oldest values.
  lagged,
  /// Every sender is gone and nothing is left to receive.
  closed,
};

struct RecvError {
  RecvErrorKind kind = RecvErrorKind::closed;
  /// With `lagged`: how many values this receiver lost.
  std::uint64_t skipped = 0;

  static RecvError lagged(std::uint64_t skipped) { return {RecvErrorKind::lagged, skipped}; }
  static RecvError closed() { return {RecvErrorKind::closed, 0}; }

  std::string text() const {
    if (kind == RecvErrorKind::closed) return "channel closed";
    return fmt::format("receiver lagged behind by {} values", skipped);
  }
  bool operator==(const RecvError&) const = default;
};

template <typename T>
class Sender;
template <typename T>
class Receiver;

namespace detail {

// What every sender and receiver of one channel share.
//
// Invariant: `ring` holds the last min(next_seq, capacity) values sent, the
// one numbered n in slot n % capacity. All fields, and every receiver's
// position, are guarded by `mutex`, which is held only for bookkeeping and
// copies, never across a wait.
template <typename T>
struct Shared {
  explicit Shared(std::size_t capacity) : ring(capacity) {}

  std::size_t capacity() const { return ring.size(); }
  std::uint64_t oldest_locked() const {
    return next_seq > capacity() ? next_seq - capacity() : 0;
  }

  // Everything below: guarded by mutex.
  std::mutex mutex;
  std::vector<std::optional<T>> ring;
  std::uint64_t next_seq = 0;  // number of the next value sent
  std::size_t senders = 0;
  std::size_t receivers = 0;
  // Receivers parked until the next send or the close; each looks again.
  std::vector<runtime::detail::Resumption> waiting;
};

}  // namespace detail

/// Creates a channel that keeps the last `capacity` values (at least one) and
/// returns its first sender and receiver.
template <typename T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity);

/// Sends values to every receiver of its channel. Copyable: the channel closes
/// when the last copy is gone, which resumes the waiting receivers' tasks on
/// their executors (these must still exist then). Safe from any thread.
template <typename T>
class Sender {
 public:
  Sender(const Sender& other) : shared_(other.shared_) {
    std::lock_guard guard(shared_->mutex);
    ++shared_->senders;
  }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(shared_, other.shared_);
    return *this;
  }
  ~Sender() {
    if (!shared_) return;
    std::vector<runtime::detail::Resumption> waiting;
    {
      std::lock_guard guard(shared_->mutex);
      if (--shared_->senders == 0) waiting = std::exchange(shared_->waiting, {});
    }
    for (auto& resumption : waiting) std::move(resumption).resume();
  }

  /// Stores `value` for every current receiver without waiting and returns how
  /// many receivers there are. Fails, dropping the value, when there is none.
  std::expected<std::size_t, SendError> send(T value) {
    std::vector<runtime::detail::Resumption> waiting;
    std::size_t receivers = 0;
    {
      std::lock_guard guard(shared_->mutex);
      receivers = shared_->receivers;
      if (receivers == 0) return std::unexpected(SendError{});
      shared_->ring[shared_->next_seq % shared_->capacity()] = std::move(value);
      ++shared_->next_seq;
      waiting = std::exchange(shared_->waiting, {});
    }
    for (auto& resumption : waiting) std::move(resumption).resume();
    return receivers;
  }

  /// A new receiver that gets every value sent from now on.
  Receiver<T> subscribe() const {
    std::lock_guard guard(shared_->mutex);
    ++shared_->receivers;
    return Receiver<T>(shared_, shared_->next_seq);
  }

  std::size_t receiver_count() const {
    std::lock_guard guard(shared_->mutex);
    return shared_->receivers;
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t);
  explicit Sender(std::shared_ptr<detail::Shared<T>> shared) : shared_(std::move(shared)) {}

  std::shared_ptr<detail::Shared<T>> shared_;
};

/// Receives, in order, every value sent after it subscribed. A copy starts at
/// the same position and then goes its own way. Safe from any thread; several
/// tasks awaiting one receiver share its values between them.
template <typename T>
class Receiver {
 public:
  Receiver(const Receiver& other) : shared_(other.shared_) {
    std::lock_guard guard(shared_->mutex);
    ++shared_->receivers;
    next_ = other.next_;
  }
  Receiver(Receiver&& other) noexcept = default;
  Receiver& operator=(Receiver other) noexcept {
    std::swap(shared_, other.shared_);
    std::swap(next_, other.next_);
    return *this;
  }
  ~Receiver() {
    if (!shared_) return;
    std::lock_guard guard(shared_->mutex);
    --shared_->receivers;
  }

  /// Waits for the next value. Errors: `lagged` when values were lost since
  /// the last receive (the receive after it goes on with the oldest value
  /// kept), `closed` when every sender is gone and all values were received.
  asio::awaitable<std::expected<T, RecvError>> recv() {
    for (;;) {
      std::optional<std::expected<T, RecvError>> outcome;
      {
        std::lock_guard guard(shared_->mutex);
        outcome = take_locked();
      }
      if (outcome) co_return std::move(*outcome);
      co_await runtime::detail::suspend(Park{this});
    }
  }

 private:
  friend class Sender<T>;
  friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t);
  Receiver(std::shared_ptr<detail::Shared<T>> shared, std::uint64_t next)
      : shared_(std::move(shared)), next_(next) {}

  // Runs once the receiving task is suspended: a value sent in between
  // would otherwise wake nobody.
  struct Park {
    Receiver* receiver;
    void operator()(runtime::detail::Resumption resumption) const {
      auto& shared = *receiver->shared_;
      std::unique_lock guard(shared.mutex);
      if (receiver->next_ < shared.next_seq || shared.senders == 0) {
        guard.unlock();
        std::move(resumption).resume();
        return;
      }
      shared.waiting.push_back(std::move(resumption));
    }
  };

  // Nothing when the receiver has to wait.
  std::optional<std::expected<T, RecvError>> take_locked() {
    auto& shared = *shared_;
    const std::uint64_t oldest = shared.oldest_locked();
    if (next_ < oldest) {
      const std::uint64_t skipped = oldest - next_;
      next_ = oldest;
      return std::unexpected(RecvError::lagged(skipped));
    }
    if (next_ < shared.next_seq) {
      const T& value = *shared.ring[next_ % shared.capacity()];
      ++next_;
      return std::expected<T, RecvError>(value);
    }
    if (shared.senders == 0) return std::unexpected(RecvError::closed());
    return std::nullopt;
  }

  std::shared_ptr<detail::Shared<T>> shared_;
  std::uint64_t next_ = 0;  // guarded by shared_->mutex
};

/// Calls `on_value(value)` for every value received until it answers false
/// or the channel closes. Behind by more than the channel holds, it goes on
/// with the oldest value kept: a listener that stopped hearing news would
/// otherwise show stale data as current.
template <typename T, typename OnValue>
asio::awaitable<void> for_each(Receiver<T> receiver, OnValue on_value) {
  for (;;) {
    auto value = co_await receiver.recv();
    if (!value) {
      if (value.error().kind == RecvErrorKind::lagged) continue;
      co_return;
    }
    if (!on_value(*value)) co_return;
  }
}

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
  auto shared = std::make_shared<detail::Shared<T>>(capacity == 0 ? 1 : capacity);
  shared->senders = 1;
  shared->receivers = 1;
  return {Sender<T>(shared), Receiver<T>(shared, 0)};
}

}  // namespace zenvara_core::runtime::broadcast
