/*
 * Feeds short texts to StrictReader and compares whole error messages, parsed records and written
 * text. The two record tests share read_probes, which takes a text through read and list with one
 * rule table, so a change to kProbeRules shifts what both expect. The last test goes through
 * object instead, where a callback receives the entries. Lines and columns in the expected errors
 * count from 1.
 */
#include "zenvara_core/json/strict_reader.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "zenvara_core/json/record_fields.hpp"

namespace zenvara_core::json {
namespace {

// A record of its own, so that these tests speak of the reader alone.
struct Probe {
  std::string label;
  std::optional<std::int32_t> count;
  std::optional<double> weight;
};

// The 3 must match the number of rows. A label has to be present and hold at most 8 bytes. The
// other two may be missing or null, yet a count of 1.5 or a boolean weight still fails.
constexpr RecordRules<Probe, 3> kProbeRules{"Probe", {{
    text_field<&Probe::label, 8>("label"),
    optional_int32_field<&Probe::count>("count"),
    optional_number_field<&Probe::weight>("weight"),
}}};

// Allows 2 records, so a third object is enough to reach the limit error.
std::expected<std::vector<Probe>, ReadError> read_probes(std::string_view text) {
  StrictReader reader(text);
  return reader.read<std::vector<Probe>>(
      [](StrictReader& r, Value& root, std::vector<Probe>& out) { return r.list(root, kProbeRules, 2, out); });
}

TEST(StrictReader, ErrorsSayWhatAndWhere) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // Columns count characters, not bytes: each \xC3\xA9 pair is one character, which puts 1.5 at
  // column 27 although 28 bytes stand before it. A missing field is reported at the closing brace,
  // a repeated one at its second key, and text that ends too early one past its last character.
  const Case cases[] = {
      {"", "the text holds no JSON value at line 1 column 1"},
      {" \n ", "the text holds no JSON value at line 2 column 2"},
      {"[] x", "unexpected text after the JSON value at line 1 column 4"},
      {"[{\"label\": \"a\"}", "unexpected end of the text: the JSON value is not closed at line 1 column 16"},
      {"]", "invalid JSON: a comma, colon, bracket or brace is missing or out of place at line 1 column 1"},
      {"{}", "expected an array of Probe objects, found an object at line 1 column 1"},
      {"[{}]", "Probe field \"label\" is missing at line 1 column 3"},
      {"[{\"label\": \"a\", \"label\": \"b\"}]", "Probe field \"label\" appears twice at line 1 column 17"},
      {"[{\"label\": \"\xC3\xA9\xC3\xA9\", \"count\": 1.5}]",
       "Probe field \"count\": expected an integer within the signed 32-bit range, found 1.5 at line 1 column 27"},
      {"[{\"label\": \"123456789\"}]",
       "Probe field \"label\": a text of 9 bytes is longer than the limit of 8 bytes at line 1 column 12"},
      {"[{\"label\": \"a\", \"weight\": true}]",
       "Probe field \"weight\": expected a number or null, found a boolean at line 1 column 27"},
      {"[{\"label\": \"a\"}, {\"label\": \"b\"}, {\"label\": \"c\"}]",
       "more than 2 Probe objects at line 1 column 34"},
      {"[{\"label\": \"a\",\n \"x\": [1, {\"y\": nul}]}]",
       "invalid JSON value (expected a string, number, object, array, true, false or null) at line 2 column 17"},
      {"[{\"label\": \"\xC3\xA9\xFF\"}]", "the text is not valid UTF-8 at line 1 column 14"},
      {"[{\"label\": \"a\tb\"}]", "unescaped control character in a JSON string at line 1 column 14"},
  };
  for (const auto& c : cases) {
    const auto result = read_probes(c.text);
    // Ends the test here if a text parses after all, because error() needs a failed result.
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().text, c.error) << c.text;
  }
}

TEST(StrictReader, OneTableReadsAndWritesEachKey) {
  const auto probes = read_probes(
      R"([{"label": "a", "count": null, "weight": 2, "other": {"k": [null]}}, {"weight": null, "count": -7, "label": "b"}])");
  ASSERT_TRUE(probes) << probes.error().text;
  ASSERT_EQ(probes->size(), 2u);
  EXPECT_FALSE((*probes)[0].count);
  EXPECT_EQ((*probes)[0].weight, 2.0);
  EXPECT_EQ((*probes)[1].count, -7);
  // Output follows the order of the rule table, not of the input, and the unknown key "other" is
  // gone. An empty count is left out while an empty weight is written as null, so the two optional
  // field kinds differ when writing.
  EXPECT_EQ(array_text(*probes, 0, [](Writer& w, const Probe& p) { write_record(w, kProbeRules, p); }),
            R"([{"label":"a","weight":2},{"label":"b","count":-7,"weight":null}])");
}

// Keys not known beforehand, each value a text or named by its kind.
TEST(StrictReader, ObjectOfAnyKeysHandsOnEachEntryInOrder) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  const auto read = [](std::string_view text) {
    StrictReader reader(text);
    return reader.read<Entries>([](StrictReader& r, Value& root, Entries& out) {
      return r.object(root, [&out](StrictReader& entry_reader, std::string_view key, Value& value) {
        std::optional<std::string> content;
        std::string_view kind;
        // Returning false ends the walk, and the reader's own error becomes the result of read.
        if (!entry_reader.text_or_kind(value, content, kind)) return false;
        out.emplace_back(key, content ? *content : std::string(kind));
        return true;
      });
    });
  };
  // The repeated "b" arrives twice, where a record would refuse it. The escape \t is decoded to a
  // tab.
  const auto entries = read(R"({"b": "x\ty", "a": [1, {"k": null}], "b": 2, "n": null, "t": true, "o": {}})");
  ASSERT_TRUE(entries) << entries.error().text;
  EXPECT_EQ(*entries, (Entries{{"b", "x\ty"}, {"a", "an array"}, {"b", "a number"}, {"n", "null"},
                               {"t", "a boolean"}, {"o", "an object"}}));
  const auto not_object = read("[1]");
  ASSERT_FALSE(not_object);
  EXPECT_EQ(not_object.error().text, "expected an object, found an array at line 1 column 1");
  EXPECT_EQ(not_object.error().problem, "expected an object, found an array");
  // A nested value that is merely named by its kind is still parsed to its end, so the bad literal
  // inside the array fails the read.
  const auto broken = read(R"({"a": [1, {"k": nul}]})");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().problem,
            "invalid JSON value (expected a string, number, object, array, true, false or null)");
}

}  // namespace
}  // namespace zenvara_core::json
