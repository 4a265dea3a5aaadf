/*
 * Tests the promises of Responder across threads: delivery on the thread that runs the main loop,
 * one answer at most, and a failure when nobody answers. Each test acquires the default main
 * context, lets worker threads use the responder, joins them, and only then turns the loop to see
 * what was queued.
 */
#include "shell/command.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "test_support/test_main_loop.hpp"

namespace zenvara_app::shell {
namespace {

// Entries with the same index in both lists belong to the same delivery.
struct Delivered {
  std::vector<CommandResult> answers;
  std::vector<bool> on_loop_thread;
};

// The callback keeps a reference to `delivered`, which must therefore outlive the delivery on the
// loop.
Responder recording_responder(Delivered& delivered, std::string command = "get_missions") {
  return Responder(std::move(command), [&delivered](CommandResult result) {
    delivered.answers.push_back(std::move(result));
    delivered.on_loop_thread.push_back(g_main_context_is_owner(g_main_context_default()));
  });
}

TEST(Responder, AnswerFromAWorkerThreadArrivesOnTheLoopThread) {
  // Makes this thread the owner of the default context, which is what the recorded ownership check
  // asks about.
  ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
  Delivered delivered;
  auto respond = recording_responder(delivered);
  std::thread worker([respond] { respond(std::string("[1,2,3]")); });
  worker.join();
  // The worker has answered and ended, yet nothing may arrive until the loop turns.
  EXPECT_TRUE(delivered.answers.empty()) << "delivered outside the loop";
  ASSERT_TRUE(testing::turn_main_loop_until([&] { return !delivered.answers.empty(); }));
  EXPECT_EQ(delivered.answers.front(), CommandResult(std::string("[1,2,3]")));
  EXPECT_TRUE(delivered.on_loop_thread.front());
  g_main_context_release(g_main_context_default());
}

TEST(Responder, OnlyTheFirstAnswerCounts) {
  ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
  Delivered delivered;
  {
    auto respond = recording_responder(delivered);
    std::vector<std::thread> racers;
    for (int i = 0; i < 8; ++i) {
      // Even numbers succeed and odd ones fail; which thread wins is open, so the test checks only
      // the count.
      racers.emplace_back(
          [respond, i] { respond(i % 2 == 0 ? CommandResult("null") : std::unexpected("late")); });
    }
    for (auto& racer : racers) racer.join();
    EXPECT_TRUE(respond.answered());
  }
  // All copies of the responder are gone by now, so an extra failure queued by the slot's
  // destructor would be counted too.
  ASSERT_TRUE(testing::turn_main_loop_until([&] { return !delivered.answers.empty(); }));
  // One more turn: anything else queued would show up now.
  testing::turn_main_loop_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(delivered.answers.size(), 1u);
  g_main_context_release(g_main_context_default());
}

TEST(Responder, DroppedUnansweredTheCallFailsInsteadOfHanging) {
  ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
  Delivered delivered;
  // The closure holds the only responder and never calls it, so it is dropped unanswered on the
  // worker's side.
  std::thread worker([respond = recording_responder(delivered, "get_dsn_status")] {});
  worker.join();
  ASSERT_TRUE(testing::turn_main_loop_until([&] { return !delivered.answers.empty(); }));
  ASSERT_FALSE(delivered.answers.front().has_value());
  EXPECT_EQ(delivered.answers.front().error(), "command `get_dsn_status` ended without an answer");
  g_main_context_release(g_main_context_default());
}

}  // namespace
}  // namespace zenvara_app::shell
