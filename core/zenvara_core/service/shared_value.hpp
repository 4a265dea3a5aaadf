#pragma once
// A value behind a blocking reader-writer lock that is only ever copied out or
// replaced whole, so no caller can hold the lock across a wait.

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace zenvara_core::service {

template <typename T>
class SharedValue {
 public:
  SharedValue() = default;
  explicit SharedValue(T value) : value_(std::move(value)) {}

  T copy() const {
    std::shared_lock lock(mutex_);
    return value_;
  }

  /// Runs `f` on the value under the read lock; `f` must not wait.
  template <typename F>
  auto read(F&& f) const {
    std::shared_lock lock(mutex_);
    return std::forward<F>(f)(std::as_const(value_));
  }

  /// Changes the value in place under the write lock and returns a copy of
  /// the result; `f` must not wait.
  template <typename F>
  T update(F&& f) {
    std::unique_lock lock(mutex_);
    std::forward<F>(f)(value_);
    return value_;
  }

  void replace(T value) {
    T old;
    {
      std::unique_lock lock(mutex_);
      old = std::exchange(value_, std::move(value));
    }
    // The previous value is destroyed after the lock is released.
  }

 private:
  mutable std::shared_mutex mutex_;
  T value_{};
};

}  // namespace zenvara_core::service
