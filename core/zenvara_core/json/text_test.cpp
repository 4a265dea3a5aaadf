/*
 * Covers both ways to obtain a Text: a checked read of outside text, and take_text on a writer.
 * The first must refuse whatever is not one whole JSON value, the second must throw after calls
 * that do not add up to one.
 */
#include "zenvara_core/json/text.hpp"

#include <stdexcept>
#include <string_view>

#include <gtest/gtest.h>

#include "zenvara_core/json/writer.hpp"

namespace zenvara_core::json {
namespace {

TEST(JsonText, OutsideTextBecomesOneOnlyWhenItIsOneJsonValue) {
  for (const std::string_view text : {"", "{", "{'a':1}", "[1,]", "undefined", "\"\xff\"", "1 2", "{} x", "nul"}) {
    const auto checked = Text::checked(text);
    EXPECT_FALSE(checked.has_value()) << text;
  }
  for (const std::string_view text : {"null", " {\"a\": [1, \"\\u00e9\", {}]}\n", "\"dsn\"", "-0.5e3"}) {
    const auto checked = Text::checked(text);
    ASSERT_TRUE(checked.has_value()) << text << ": " << checked.error().text;
    EXPECT_EQ(checked->str(), text);
  }
}

TEST(JsonText, TheWriterMakesOneOfOneCompleteValue) {
  EXPECT_EQ(Writer().begin_object().key("n").integer(1).end_object().take_text().str(), R"({"n":1})");
  EXPECT_EQ(Writer().null().take_text().str(), "null");
  const auto inner = Writer().begin_array().string("a").end_array().take_text();
  EXPECT_EQ(Writer().begin_object().key("list").raw(inner).end_object().take_text().str(), R"({"list":["a"]})");

  // The unary plus turns each lambda into a plain function pointer, which gives the list a single
  // element type.
  const auto slips = {
      +[](Writer&) {},
      +[](Writer& w) { w.begin_object(); },
      +[](Writer& w) { w.begin_object().key("a"); },
      +[](Writer& w) { w.null().null(); },
      +[](Writer& w) { w.key("a").integer(1); },
      +[](Writer& w) { w.begin_array().key("a").integer(1).end_array(); },
      +[](Writer& w) { w.begin_object().null().end_object(); },
      +[](Writer& w) { w.begin_object().key("a").key("b").null().end_object(); },
      +[](Writer& w) { w.begin_array().begin_object().key("a").end_object().null().end_array(); },
      +[](Writer& w) { w.begin_array().end_object(); },
  };
  for (const auto slip : slips) {
    // A fresh writer per slip, since the malformed mark is never cleared.
    Writer w;
    slip(w);
    EXPECT_THROW((void)w.take_text(), std::logic_error) << w.text();
  }
}

}  // namespace
}  // namespace zenvara_core::json
