/*
 * Checks the queue through its public calls: the exact text of a batch, the emptying that comes
 * with taking it, and eviction at the byte bound.
 */
#include "shell/event_queue.hpp"

#include <gtest/gtest.h>

#include "zenvara_core/json/writer.hpp"

namespace zenvara_app::shell {
namespace {

zenvara_core::json::Text text(std::string_view value) {
  return zenvara_core::json::Writer().string(value).take_text();
}

TEST(EventQueue, EventsGoOutInOrderAsOneBatchWithTheirPayloadsAsJson) {
  EventQueue queue(1024);
  EXPECT_TRUE(queue.push("dsn:update",
                         zenvara_core::json::Writer().begin_object().key("n").integer(1).end_object().take_text()));
  EXPECT_TRUE(queue.push("missions:updated", zenvara_core::json::Writer().null().take_text()));
  // The name is escaped by the batch writer, while the payload was escaped when it was made and
  // must not be escaped twice.
  EXPECT_TRUE(queue.push("odd \"name\"", text("a \"quoted\" text")));
  EXPECT_EQ(queue.take_batch(),
            R"([["dsn:update",{"n":1}],["missions:updated",null],["odd \"name\"","a \"quoted\" text"]])");
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.take_batch(), "[]");
}

TEST(EventQueue, PastItsBoundTheOldestEventsGoAndTheNewestStays) {
  EventQueue queue(40);
  // One byte of name and twelve of payload, as the JSON quotes count too.
  EXPECT_TRUE(queue.push("a", text("0123456789")));   // 13 bytes
  EXPECT_TRUE(queue.push("b", text("0123456789")));   // 26
  EXPECT_TRUE(queue.push("c", text("0123456789")));   // 39
  EXPECT_FALSE(queue.push("d", text("0123456789")));  // 52: "a" goes
  // Dropping "a" leaves 52 - 13 = 39 bytes, within 40, so eviction stops there.
  EXPECT_EQ(queue.take_batch(), R"([["b","0123456789"],["c","0123456789"],["d","0123456789"]])");
  // One event larger than the bound still goes out.
  EXPECT_TRUE(queue.push("big", text(std::string(100, 'x'))));
  EXPECT_FALSE(queue.empty());
}

}  // namespace
}  // namespace zenvara_app::shell
