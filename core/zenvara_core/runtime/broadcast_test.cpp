#include "zenvara_core/runtime/broadcast.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include "test_support/test_task.hpp"
#include "zenvara_core/runtime/runtime.hpp"

namespace zenvara_core::runtime::broadcast {
namespace {

using namespace std::chrono_literals;

constexpr auto kTimeout = 20s;

// Outcomes as text, for readable expectations: "7", "lagged 6", "closed".
using Outcomes = std::vector<std::string>;

std::string describe(const std::expected<int, RecvError>& outcome) {
  if (outcome) return std::to_string(*outcome);
  if (outcome.error().kind == RecvErrorKind::lagged) {
    return "lagged " + std::to_string(outcome.error().skipped);
  }
  return "closed";
}

asio::awaitable<Outcomes> receive(Receiver<int>& receiver, std::size_t count) {
  Outcomes outcomes;
  for (std::size_t i = 0; i < count; ++i) {
    std::expected<int, RecvError> outcome = co_await receiver.recv();
    outcomes.push_back(describe(outcome));
  }
  co_return outcomes;
}

// Runs receivers on a single-threaded context that outlives every channel of
// the test, so that a receiver still waiting at the end is simply dropped.
class Broadcast : public ::testing::Test {
 protected:
  // Receives `count` outcomes; nothing when the receiver is still waiting once
  // everything ready has run.
  std::optional<Outcomes> receive_ready(Receiver<int>& receiver, std::size_t count) {
    auto outcomes = testing::start_task(context_.get_executor(), receive(receiver, count));
    context_.restart();  // a poll that ran out of work leaves the context stopped
    context_.poll();
    return *outcomes;
  }

  asio::io_context context_;
};

TEST_F(Broadcast, ReceiverGetsEveryValueInOrder) {
  auto [sender, receiver] = channel<int>(16);
  for (int v = 1; v <= 5; ++v) ASSERT_EQ(sender.send(v), 1u);
  EXPECT_EQ(receive_ready(receiver, 5), (Outcomes{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(receive_ready(receiver, 1), std::nullopt) << "nothing more was sent";
}

TEST_F(Broadcast, SendWithoutReceiversFails) {
  auto [sender, first] = channel<int>(4);
  { auto dropped = std::move(first); }
  EXPECT_EQ(sender.receiver_count(), 0u);
  EXPECT_EQ(sender.send(1), std::unexpected(SendError{}));
  EXPECT_EQ(SendError{}.text(), "no receiver is subscribed");

  auto receiver = sender.subscribe();
  EXPECT_EQ(sender.send(2), 1u);
  EXPECT_EQ(receive_ready(receiver, 1), (Outcomes{"2"}));
}

TEST_F(Broadcast, SubscriberSeesOnlyValuesSentAfterIt) {
  auto [sender, early] = channel<int>(16);
  ASSERT_TRUE(sender.send(1));
  auto late = sender.subscribe();
  EXPECT_EQ(sender.send(2), 2u);
  EXPECT_EQ(receive_ready(late, 1), (Outcomes{"2"}));
  EXPECT_EQ(receive_ready(early, 2), (Outcomes{"1", "2"}));
}

TEST_F(Broadcast, CopiedReceiverStartsWhereTheOriginalStands) {
  auto [sender, receiver] = channel<int>(16);
  ASSERT_TRUE(sender.send(1));
  ASSERT_TRUE(sender.send(2));
  ASSERT_TRUE(receive_ready(receiver, 1));
  Receiver<int> copy = receiver;
  EXPECT_EQ(sender.receiver_count(), 2u);
  EXPECT_EQ(receive_ready(copy, 1), (Outcomes{"2"}));
  EXPECT_EQ(receive_ready(receiver, 1), (Outcomes{"2"}));
}

TEST_F(Broadcast, LaggingReceiverLosesTheOldestAndLearnsHowMany) {
  auto [sender, receiver] = channel<int>(4);
  for (int v = 1; v <= 10; ++v) ASSERT_TRUE(sender.send(v));
  // 10 sent, 4 kept: 1 to 6 are lost, reported once, then 7 to 10 follow.
  EXPECT_EQ(receive_ready(receiver, 5), (Outcomes{"lagged 6", "7", "8", "9", "10"}));
  EXPECT_EQ(RecvError::lagged(6).text(), "receiver lagged behind by 6 values");

  ASSERT_TRUE(sender.send(11));
  EXPECT_EQ(receive_ready(receiver, 1), (Outcomes{"11"}));
}

TEST_F(Broadcast, ReceiverExactlyCapacityBehindLosesNothing) {
  auto [sender, receiver] = channel<int>(4);
  for (int v = 1; v <= 4; ++v) ASSERT_TRUE(sender.send(v));
  EXPECT_EQ(receive_ready(receiver, 4), (Outcomes{"1", "2", "3", "4"}));
}

TEST_F(Broadcast, ReceiverDrainsWhatIsLeftAndThenSeesTheClose) {
  auto [sender, receiver] = channel<int>(4);
  ASSERT_TRUE(sender.send(1));
  {
    auto copy = sender;
    ASSERT_TRUE(copy.send(2));
    auto gone = std::move(sender);
  }
  EXPECT_EQ(receive_ready(receiver, 3), (Outcomes{"1", "2", "closed"}));
  EXPECT_EQ(RecvError::closed().text(), "channel closed");
}

TEST_F(Broadcast, ForEachGoesOnPastALagAndEndsWhenToldOrClosed) {
  // Runs for_each over `receiver`, its handler keeping each value and asking
  // to stop at `stop`; what it kept, and whether the loop has ended.
  struct Loop {
    std::shared_ptr<std::vector<int>> seen = std::make_shared<std::vector<int>>();
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
  };
  const auto start = [this](Receiver<int> receiver, int stop) {
    Loop loop;
    // Spawned as it is, the way the app starts its listeners.
    asio::co_spawn(context_.get_executor(),
                   for_each(std::move(receiver),
                            [seen = loop.seen, stop](int v) {
                              seen->push_back(v);
                              return v != stop;
                            }),
                   [ended = loop.ended](std::exception_ptr failure) {
                     if (failure) std::rethrow_exception(failure);
                     *ended = true;
                   });
    return loop;
  };
  const auto run_ready = [this] {
    context_.restart();
    context_.poll();
  };

  // 10 sent, 4 kept: the loop goes on with 7 and ends when its handler says so.
  auto [sender, lagging] = channel<int>(4);
  for (int v = 1; v <= 10; ++v) ASSERT_TRUE(sender.send(v));
  const Loop told = start(std::move(lagging), 9);
  run_ready();
  EXPECT_EQ(*told.seen, (std::vector<int>{7, 8, 9}));
  EXPECT_TRUE(*told.ended);

  // Never told to stop, it waits for more until the channel closes.
  auto [open_sender, open] = channel<int>(4);
  ASSERT_TRUE(open_sender.send(1));
  const Loop waiting = start(std::move(open), 0);
  run_ready();
  EXPECT_EQ(*waiting.seen, (std::vector<int>{1}));
  EXPECT_FALSE(*waiting.ended);
  { auto gone = std::move(open_sender); }
  run_ready();
  EXPECT_TRUE(*waiting.ended);
}

TEST_F(Broadcast, WaitingReceiverWakesForASendAndForTheClose) {
  std::optional<Sender<int>> sender;
  std::optional<Receiver<int>> receiver;
  {
    auto [s, r] = channel<int>(4);
    sender.emplace(std::move(s));
    receiver.emplace(std::move(r));
  }
  auto outcomes = testing::start_task(context_.get_executor(), receive(*receiver, 2));
  context_.poll();
  ASSERT_FALSE(*outcomes) << "received before any send";

  ASSERT_TRUE(sender->send(42));
  context_.restart();
  context_.poll();
  ASSERT_FALSE(*outcomes) << "the close came early";

  sender.reset();
  context_.restart();
  context_.run_for(kTimeout);
  EXPECT_EQ(*outcomes, (Outcomes{"42", "closed"}));
}

// Follows one receiver to the close; every value must be the next one sent or
// come right after a lag that accounts for the gap.
struct Tally {
  std::int64_t received = 0;
  std::int64_t skipped = 0;
  bool in_order = true;
  bool closed = false;
};

asio::awaitable<Tally> follow(Receiver<std::int64_t> receiver) {
  Tally tally;
  std::int64_t next = 0;
  for (;;) {
    std::expected<std::int64_t, RecvError> outcome = co_await receiver.recv();
    if (outcome) {
      if (*outcome != next) tally.in_order = false;
      next = *outcome + 1;
      ++tally.received;
    } else if (outcome.error().kind == RecvErrorKind::lagged) {
      tally.skipped += static_cast<std::int64_t>(outcome.error().skipped);
      next += static_cast<std::int64_t>(outcome.error().skipped);
    } else {
      tally.closed = true;
      co_return tally;
    }
  }
}

TEST_F(Broadcast, ReceiversOnManyThreadsAccountForEveryValueSent) {
  constexpr std::int64_t kValues = 20'000;
  constexpr int kReceivers = 6;
  Runtime runtime(4);
  std::vector<std::future<Tally>> tallies;
  {
    auto [sender, first] = channel<std::int64_t>(8);
    for (int i = 0; i < kReceivers; ++i) {
      tallies.push_back(
          asio::co_spawn(runtime.executor(), follow(sender.subscribe()), asio::use_future));
    }
    { auto dropped = std::move(first); }
    // Sent from this thread while the receivers run on the pool; the
    // receivers may lag, but none may lose track.
    for (std::int64_t v = 0; v < kValues; ++v) ASSERT_TRUE(sender.send(v));
  }
  for (auto& future : tallies) {
    ASSERT_EQ(future.wait_for(kTimeout), std::future_status::ready);
    Tally tally = future.get();
    EXPECT_TRUE(tally.in_order);
    EXPECT_TRUE(tally.closed);
    EXPECT_EQ(tally.received + tally.skipped, kValues);
    EXPECT_GE(tally.received, 8);  // at least what the channel kept at the close
  }
}

}  // namespace
}  // namespace zenvara_core::runtime::broadcast
