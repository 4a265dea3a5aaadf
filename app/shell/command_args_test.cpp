/*
 * Checks CommandArgs in its two stages: what parse accepts or refuses as a whole, and what string
 * returns for a single key. Error texts are compared in full where the shell words them, and by
 * their opening where the detail comes from the JSON reader.
 */
#include "shell/command_args.hpp"

#include <gtest/gtest.h>

namespace zenvara_app::shell {
namespace {

TEST(CommandArgs, ReadsTextArguments) {
  // The number under "extra" does no harm, since a value's type matters only when its key is asked
  // for.
  auto args = CommandArgs::parse("get_trajectory", R"({"missionId":"artemis-2-moon","extra":1})");
  ASSERT_TRUE(args.has_value()) << args.error();
  EXPECT_EQ(args->string("missionId"), "artemis-2-moon");
  // An empty text is a value, not a missing argument.
  EXPECT_EQ(CommandArgs::parse("get_mission", R"({"id":""})")->string("id"), "");
  // The raw literal leaves the escapes for the JSON reader to decode; in the expected literal the
  // C++ compiler does it. Both end as a, a quote, é and a newline.
  EXPECT_EQ(CommandArgs::parse("get_mission", R"({"id":"a\"\u00e9\n"})")->string("id"), "a\"\u00e9\n");
  // A repeated key: the first one counts.
  EXPECT_EQ(CommandArgs::parse("get_mission", R"({"id":"first","id":2})")->string("id"), "first");
}

TEST(CommandArgs, ErrorsNameTheCommandAndTheKey) {
  // The second case differs from the wanted key only in the case of one letter, so keys must match
  // exactly.
  const struct {
    std::string_view command;
    std::string_view json;
    std::string_view key;
    std::string_view error;
  } cases[] = {
      {"get_mission", "{}", "id", "command get_mission missing required key id"},
      {"get_trajectory", R"({"missionid":"x"})", "missionId",
       "command get_trajectory missing required key missionId"},
      {"get_trajectory", R"({"missionId":42})", "missionId",
       "invalid args `missionId` for command `get_trajectory`: expected a string, found a number"},
      {"get_mission", R"({"id":null})", "id",
       "invalid args `id` for command `get_mission`: expected a string, found null"},
      {"get_mission", R"({"id":["a"]})", "id",
       "invalid args `id` for command `get_mission`: expected a string, found an array"},
      {"get_mission", R"({"id":{"a":[true]}})", "id",
       "invalid args `id` for command `get_mission`: expected a string, found an object"},
      {"get_mission", R"({"id":false})", "id",
       "invalid args `id` for command `get_mission`: expected a string, found a boolean"},
  };
  for (const auto& c : cases) {
    auto args = CommandArgs::parse(std::string(c.command), c.json);
    // Parsing has to succeed in every case here: the error must come from the lookup.
    ASSERT_TRUE(args.has_value()) << c.json;
    const auto value = args->string(c.key);
    ASSERT_FALSE(value.has_value()) << c.json;
    EXPECT_EQ(value.error(), c.error);
  }
}

TEST(CommandArgs, ArgumentsMustBeAJsonObject) {
  // Well-formed JSON, refused because its root is an array.
  EXPECT_EQ(CommandArgs::parse("get_mission", "[1]").error(),
            "invalid args for command `get_mission`: expected an object, found an array");
  const auto broken = CommandArgs::parse("get_mission", "{\"id\":");
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().starts_with("invalid args for command `get_mission`: "))
      << broken.error();
  // Broken anywhere, even inside a key nobody asks for, is broken.
  for (const char* text : {"{\"id\":\"a\"} x", "{\"x\":[1,]}", "{\"id\":\"\xff\"}", "", "{\"id\":\"a\"}{}"}) {
    // In turn: text after the object, a trailing comma, a byte that is not UTF-8, no text at all,
    // and a second object.
    const auto rejected = CommandArgs::parse("get_mission", text);
    ASSERT_FALSE(rejected.has_value()) << text;
    EXPECT_TRUE(rejected.error().starts_with("invalid args for command `get_mission`: ")) << rejected.error();
  }
}

}  // namespace
}  // namespace zenvara_app::shell
