/*
 * Checks who may hold an AsyncRwLock together, in what order waiting tasks get it, and that a
 * moved guard still holds it. The ordering tests run coroutines on a single-threaded io_context:
 * tasks log to a shared event list and hold the lock at a timer used as a gate, so polling and
 * cancelling that timer fix every step. The last test instead runs many tasks on a four-thread
 * Runtime and counts overlaps with atomics kept outside the lock.
 */
#include "zenvara_core/runtime/async_rw_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include <asio/experimental/as_tuple.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include "zenvara_core/runtime/runtime.hpp"

namespace zenvara_core::runtime {
namespace {

using namespace std::chrono_literals;

// Limits the wait for each future, so a lost wake-up fails the test instead of hanging it.
constexpr auto kTimeout = 20s;

using Events = std::vector<std::string>;

// Tasks that hold the lock wait on the gate until the test opens it.
asio::awaitable<void> wait_at(asio::steady_timer& gate) {
  // Cancelling the timer is what opens the gate. as_tuple hands back the resulting error as a
  // value; thrown, it would end the task before it logs its release.
  co_await gate.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
}

asio::awaitable<void> reader(AsyncRwLock<int>& lock, std::string name, Events& events,
                             asio::steady_timer& gate) {
  auto guard = co_await lock.read();
  events.push_back("acquire " + name + " sees " + std::to_string(*guard));
  co_await wait_at(gate);
  // Logged while the guard is still alive, so a release always precedes the acquire it makes
  // possible.
  events.push_back("release " + name);
}

asio::awaitable<void> writer(AsyncRwLock<int>& lock, std::string name, int value,
                             Events& events, asio::steady_timer& gate) {
  auto guard = co_await lock.write();
  *guard = value;
  events.push_back("acquire " + name);
  co_await wait_at(gate);
  events.push_back("release " + name);
}

// Lets everyone waiting at the gate go on, again and again, until nobody is
// left waiting there (a single-threaded poll leaves no other kind of waiter).
void open_gate_until_idle(asio::io_context& context, asio::steady_timer& gate) {
  // Each round frees the tasks now at the gate, and the next poll lets their successors reach it.
  // With r1 and r2 holding, then w, then r3, cancel() returns 2, 1, 1 and 0.
  for (int round = 0; round < 20; ++round) {
    context.poll();
    if (gate.cancel() == 0) return;
  }
  ADD_FAILURE() << "tasks still waiting at the gate";
}

TEST(AsyncRwLock, ReadersShareAndAWriterExcludesEveryone) {
  AsyncRwLock<int> lock(7);
  {
    auto first = lock.try_read();
    ASSERT_TRUE(first);
    auto second = lock.try_read();
    ASSERT_TRUE(second);
    EXPECT_EQ(**second, 7);
    EXPECT_FALSE(lock.try_write());
  }
  {
    auto exclusive = lock.try_write();
    ASSERT_TRUE(exclusive);
    **exclusive = 8;
    EXPECT_FALSE(lock.try_read());
    EXPECT_FALSE(lock.try_write());
  }
  auto after = lock.try_read();
  ASSERT_TRUE(after);
  EXPECT_EQ(**after, 8);
}

TEST(AsyncRwLock, QueuedWriterGoesBeforeAReaderThatCameLater) {
  asio::io_context context;
  // This expiry is never reached, so a wait ends only through cancel(), which leaves the expiry in
  // place for later waits.
  asio::steady_timer gate(context, asio::steady_timer::time_point::max());
  AsyncRwLock<int> lock(0);
  Events events;

  auto held = lock.try_read();
  ASSERT_TRUE(held);
  asio::co_spawn(context, writer(lock, "writer", 1, events, gate), asio::detached);
  // Polling before the reader is spawned puts the writer in the queue first.
  context.poll();
  asio::co_spawn(context, reader(lock, "late reader", events, gate), asio::detached);
  context.poll();
  // Only readers hold the lock, yet the late reader waits behind the writer.
  EXPECT_TRUE(events.empty());
  // Refused because the queue is not empty, though no writer is active yet.
  EXPECT_FALSE(lock.try_read());

  held.reset();
  open_gate_until_idle(context, gate);
  EXPECT_EQ(events, (Events{"acquire writer", "release writer", "acquire late reader sees 1",
                            "release late reader"}));
}

TEST(AsyncRwLock, RequestsAreServedInArrivalOrderAndAdjacentReadersTogether) {
  asio::io_context context;
  asio::steady_timer gate(context, asio::steady_timer::time_point::max());
  AsyncRwLock<int> lock(0);
  Events events;

  auto held = lock.try_write();
  ASSERT_TRUE(held);
  asio::co_spawn(context, reader(lock, "r1", events, gate), asio::detached);
  asio::co_spawn(context, reader(lock, "r2", events, gate), asio::detached);
  asio::co_spawn(context, writer(lock, "w", 5, events, gate), asio::detached);
  asio::co_spawn(context, reader(lock, "r3", events, gate), asio::detached);
  context.poll();
  EXPECT_TRUE(events.empty());

  // Releasing admits r1 and r2, then stops at w because two readers now hold the lock; r3 stays
  // behind w.
  held.reset();
  context.poll();
  // r1 and r2 hold the lock at the same time; w waits for both.
  EXPECT_EQ(events, (Events{"acquire r1 sees 0", "acquire r2 sees 0"}));

  open_gate_until_idle(context, gate);
  EXPECT_EQ(events, (Events{"acquire r1 sees 0", "acquire r2 sees 0", "release r1", "release r2",
                            "acquire w", "release w", "acquire r3 sees 5", "release r3"}));
}

TEST(AsyncRwLock, MovedGuardKeepsTheLockUntilItsNewOwnerGoes) {
  AsyncRwLock<std::string> lock("a");
  auto guard = lock.try_write();
  ASSERT_TRUE(guard);
  AsyncRwLock<std::string>::WriteGuard moved = std::move(*guard);
  // The optional still contains the moved-from guard, whose lock pointer is null, so destroying it
  // releases nothing.
  guard.reset();
  EXPECT_FALSE(lock.try_read());
  moved->append("b");
  { auto sink = std::move(moved); }
  auto reader = lock.try_read();
  ASSERT_TRUE(reader);
  EXPECT_EQ(**reader, "ab");
}

// Each writer bumps both halves with a suspension between them; readers must
// never see them differ, and nobody may overlap a writer.
struct Pair {
  std::int64_t first = 0;
  std::int64_t second = 0;
};

struct Contention {
  AsyncRwLock<Pair> lock;
  std::atomic<int> readers{0};
  std::atomic<int> writers{0};
  std::atomic<int> violations{0};
  std::atomic<int> finished{0};
};

asio::awaitable<void> contend(Contention& shared, int task, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    // Adding the task number staggers the writes across tasks. Any 40 consecutive rounds hold 10
    // multiples of 4, so each task writes 10 times.
    if ((task + round) % 4 == 0) {
      auto guard = co_await shared.lock.write();
      if (shared.writers.fetch_add(1) != 0 || shared.readers.load() != 0) ++shared.violations;
      ++guard->first;
      // Suspends with `first` one ahead of `second`, giving other threads a chance to expose a
      // broken exclusion.
      co_await asio::post(asio::use_awaitable);
      ++guard->second;
      // Counted down before the guard goes; afterwards, the next holder could still see this
      // writer and report a false violation.
      shared.writers.fetch_sub(1);
    } else {
      auto guard = co_await shared.lock.read();
      shared.readers.fetch_add(1);
      if (shared.writers.load() != 0 || guard->first != guard->second) ++shared.violations;
      co_await asio::post(asio::use_awaitable);
      shared.readers.fetch_sub(1);
    }
  }
  ++shared.finished;
}

TEST(AsyncRwLock, ManyTasksOnManyThreadsKeepTheExclusion) {
  constexpr int kTasks = 64;
  constexpr int kRounds = 40;
  Contention shared;
  Runtime runtime(4);  // stops before `shared` goes, even when a wait below fails
  std::vector<std::future<void>> done;
  for (int task = 0; task < kTasks; ++task) {
    done.push_back(
        asio::co_spawn(runtime.executor(), contend(shared, task, kRounds), asio::use_future));
  }
  for (auto& task : done) ASSERT_EQ(task.wait_for(kTimeout), std::future_status::ready);

  EXPECT_EQ(shared.violations.load(), 0);
  EXPECT_EQ(shared.finished.load(), kTasks);
  // Guards end with each round, so once the futures are ready nobody holds or waits and this
  // succeeds at once.
  auto result = shared.lock.try_read();
  ASSERT_TRUE(result);
  // 64 tasks with 10 writes each give 640; a lost update would leave less.
  EXPECT_EQ((*result)->first, kTasks * kRounds / 4);
  EXPECT_EQ((*result)->second, kTasks * kRounds / 4);
}

}  // namespace
}  // namespace zenvara_core::runtime
