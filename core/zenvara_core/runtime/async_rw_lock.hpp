#pragma once
// A fair reader-writer lock for tasks: waiting suspends the task, not its thread.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>

#include "zenvara_core/runtime/suspension.hpp"

namespace zenvara_core::runtime {

/// Guards one value of type `T` for many readers or one writer.
///
/// Invariant: at any moment either no writer and any number of readers hold
/// the lock, or exactly one writer and no reader. Requests are served in
/// arrival order: a request that cannot be served at once waits in one queue,
/// and a new reader never passes a queued writer, so a waiting writer is not
/// starved by readers that come after it. Consecutive readers at the head of
/// the queue are admitted together. Waiting suspends the task (its thread
/// goes on with other tasks); a granted task resumes on its own executor.
///
/// Guards release the lock when destroyed and must not outlive the lock.
/// Hold a guard only for a copy or a replacement, never across another wait.
/// Destroying the lock destroys the tasks waiting on it, through their
/// executors, which must still exist then.
template <typename T>
class AsyncRwLock {
 public:
  /// Shared access: `*guard` and `guard->` give `const T&`.
  class ReadGuard {
   public:
    ReadGuard(ReadGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    ReadGuard& operator=(ReadGuard&& other) noexcept {
      if (this != &other) {
        release();
        lock_ = std::exchange(other.lock_, nullptr);
      }
      return *this;
    }
    ~ReadGuard() { release(); }

    const T& operator*() const { return lock_->value_; }
    const T* operator->() const { return &lock_->value_; }

   private:
    friend class AsyncRwLock;
    explicit ReadGuard(AsyncRwLock* lock) : lock_(lock) {}
    void release() {
      if (lock_ != nullptr) std::exchange(lock_, nullptr)->release_read();
    }
    AsyncRwLock* lock_;
  };

  /// Exclusive access: `*guard` and `guard->` give `T&`.
  class WriteGuard {
   public:
    WriteGuard(WriteGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    WriteGuard& operator=(WriteGuard&& other) noexcept {
      if (this != &other) {
        release();
        lock_ = std::exchange(other.lock_, nullptr);
      }
      return *this;
    }
    ~WriteGuard() { release(); }

    T& operator*() const { return lock_->value_; }
    T* operator->() const { return &lock_->value_; }

   private:
    friend class AsyncRwLock;
    explicit WriteGuard(AsyncRwLock* lock) : lock_(lock) {}
    void release() {
      if (lock_ != nullptr) std::exchange(lock_, nullptr)->release_write();
    }
    AsyncRwLock* lock_;
  };

  AsyncRwLock() = default;
  explicit AsyncRwLock(T value) : value_(std::move(value)) {}
  AsyncRwLock(const AsyncRwLock&) = delete;
  AsyncRwLock& operator=(const AsyncRwLock&) = delete;

  /// Waits for shared access.
  asio::awaitable<ReadGuard> read() {
    if (!try_acquire(Access::read)) co_await detail::suspend(Park{this, Access::read});
    co_return ReadGuard(this);
  }

  /// Waits for exclusive access.
  asio::awaitable<WriteGuard> write() {
    if (!try_acquire(Access::write)) co_await detail::suspend(Park{this, Access::write});
    co_return WriteGuard(this);
  }

  /// Shared access when it can be had without waiting (nobody writes or waits).
  std::optional<ReadGuard> try_read() {
    if (!try_acquire(Access::read)) return std::nullopt;
    return ReadGuard(this);
  }

  /// Exclusive access when it can be had without waiting (nobody holds or waits).
  std::optional<WriteGuard> try_write() {
    if (!try_acquire(Access::write)) return std::nullopt;
    return WriteGuard(this);
  }

 private:
  enum class Access { read, write };

  struct Waiter {
    Access access;
    detail::Resumption resumption;
  };

  // Runs once the requesting task is suspended; the state may have changed
  // since its first attempt, so it tries again before queueing.
  struct Park {
    AsyncRwLock* lock;
    Access access;
    void operator()(detail::Resumption resumption) const {
      std::unique_lock guard(lock->mutex_);
      if (lock->grantable_locked(access)) {
        lock->grant_locked(access);
        guard.unlock();
        std::move(resumption).resume();
        return;
      }
      lock->queue_.push_back(Waiter{access, std::move(resumption)});
    }
  };

  bool try_acquire(Access access) {
    std::lock_guard guard(mutex_);
    if (!grantable_locked(access)) return false;
    grant_locked(access);
    return true;
  }

  // Anyone queued goes first, whatever they want.
  bool grantable_locked(Access access) const {
    if (!queue_.empty() || writer_active_) return false;
    return access == Access::read || readers_ == 0;
  }

  void grant_locked(Access access) {
    if (access == Access::read) {
      ++readers_;
    } else {
      writer_active_ = true;
    }
  }

  void release_read() {
    std::vector<detail::Resumption> granted;
    {
      std::lock_guard guard(mutex_);
      --readers_;
      granted = admit_waiters_locked();
    }
    for (auto& resumption : granted) std::move(resumption).resume();
  }

  void release_write() {
    std::vector<detail::Resumption> granted;
    {
      std::lock_guard guard(mutex_);
      writer_active_ = false;
      granted = admit_waiters_locked();
    }
    for (auto& resumption : granted) std::move(resumption).resume();
  }

  // Admits from the head of the queue: one writer, or every reader up to the
  // next writer.
  std::vector<detail::Resumption> admit_waiters_locked() {
    std::vector<detail::Resumption> granted;
    while (!queue_.empty() && !writer_active_) {
      Waiter& head = queue_.front();
      if (head.access == Access::write) {
        if (readers_ != 0) break;
        writer_active_ = true;
      } else {
        ++readers_;
      }
      granted.push_back(std::move(head.resumption));
      queue_.pop_front();
    }
    return granted;
  }

  std::mutex mutex_;
  // Guarded by mutex_.
  std::size_t readers_ = 0;
  bool writer_active_ = false;
  std::deque<Waiter> queue_;
  // Guarded by the lock itself: touched only through a guard.
  T value_{};
};

}  // namespace zenvara_core::runtime
