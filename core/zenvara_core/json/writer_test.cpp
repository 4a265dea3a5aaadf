/*
 * Compares the writer's text with exact strings, first for number forms, then for one value in
 * both layouts.
 */
#include "zenvara_core/json/writer.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zenvara_core::json {
namespace {

TEST(JsonWriter, NumbersUseShortestRoundTripForm) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{0.0, "0"},           {384400.0, "384400"}, {0.1, "0.1"},
                        {-1.5, "-1.5"},       {1e21, "1e+21"},      {-4.2e-7, "-4.2e-07"},
                        {6543.123456789, "6543.123456789"}};
  for (const auto& c : cases) {
    Writer w;
    w.number(c.value);
    EXPECT_EQ(w.text(), c.text);
  }
  Writer f;
  // Widened to double first, 123.4567f would print many more digits. NaN and infinity become null
  // because JSON has no form for them.
  f.begin_array().number_f32(123.4567f).number(std::nan("")).number_f32(std::numeric_limits<float>::infinity()).end_array();
  EXPECT_EQ(f.text(), "[123.4567,null,null]");
}

TEST(JsonWriter, CompactAndIndentedLayouts) {
  // The same calls run on both writers, so the indent alone makes the difference. The empty object
  // and array must stay {} and [] when indented too.
  const auto build = [](Writer& w) {
    w.begin_object().key("a").integer(1).key("b").begin_array().string("x\"\n\x01").null().end_array();
    w.key("c").begin_object().end_object().key("d").begin_array().end_array().end_object();
  };
  Writer compact;
  build(compact);
  EXPECT_EQ(compact.text(), R"({"a":1,"b":["x\"\n\u0001",null],"c":{},"d":[]})");
  Writer indented(2);
  build(indented);
  EXPECT_EQ(indented.text(), "{\n  \"a\": 1,\n  \"b\": [\n    \"x\\\"\\n\\u0001\",\n    null\n  ],\n  \"c\": {},\n  \"d\": []\n}");
}

}  // namespace
}  // namespace zenvara_core::json
