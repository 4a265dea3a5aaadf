/*
 * Tests reading and writing of the catalogue records against one reference document, kMission.
 * Many cases make a small textual edit to it and expect either the same mission as before or an
 * error with a given message, line and column. Round-trip tests write records and read them back,
 * and a randomised test damages the document and compares the reader with simdjson's own parser.
 * Because the edits search for literal fragments, a change to kMission can affect tests
 * throughout.
 */
#include "zenvara_core/models/mission_json.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace zenvara_core::models {
namespace {

// One mission in the writer's compact form: every key, in order.
const std::string kMission =
    R"({"id":"m1","name":"Mission One","agency":"NASA","spacecraft":"Craft","naif_id":-31,)"
    R"("dsn_target_name":"VGR1","status":"active","mission_type":"flyby","launch_date":"2026-04-01T22:35:12Z",)"
    R"("launch_vehicle":"SLS","launch_site":"LC-39B","destination":"Moon","end_date":null,"description":"d",)"
    R"("image_url":null,"info_url":"https://example.org/m1","reference_frame":"sun_centered",)"
    R"("crew":[{"name":"A","role":"Commander","agency":"NASA","nationality":"United States","bio":"b","image_url":null}],)"
    R"("milestones":[{"name":"Launch","description":"Lift-off.","met_seconds":0,"date":"2026-04-01T22:35:12Z",)"
    R"("status":"completed","notify":true},{"name":"Flyby","description":"Closest.","met_seconds":null,"date":null,)"
    R"("status":"upcoming","notify":false,"horizons_approach_naif":301}]})";

// Changes the first occurrence only. A fragment that turns up more than once therefore needs
// enough context to pick the right one, as `"status":"upcoming"` does.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // EXPECT records the failure but goes on, and replace with npos as its position would throw
  // std::out_of_range.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Puts the mission one character further right than in kMission, which counts when working out
// columns.
std::string catalogue_of(const std::string& mission) {
  return "[" + mission + "]";
}

Mission base_mission() {
  auto mission = read_mission(kMission);
  // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so do not
  // compile in a function that returns a Mission.
  EXPECT_TRUE(mission.has_value()) << mission.error().text;
  return *mission;
}

// The comparison is on the whole text, so kMission has to stay in the writer's exact form: no
// spaces, and 0 rather than 0.0 for met_seconds.
TEST(MissionJson, WritesEveryKeyInRecordOrder) {
  json::Writer writer;
  write_mission(writer, base_mission());
  EXPECT_EQ(writer.text(), kMission);
}

TEST(MissionJson, ReadsTheFields) {
  const Mission mission = base_mission();
  EXPECT_EQ(mission.naif_id, -31);
  EXPECT_EQ(mission.status, MissionStatus::active);
  EXPECT_EQ(mission.mission_type, MissionType::flyby);
  EXPECT_EQ(time::format_rfc3339(mission.launch_date), "2026-04-01T22:35:12Z");
  EXPECT_FALSE(mission.end_date);
  EXPECT_FALSE(mission.image_url);
  EXPECT_EQ(mission.info_url, "https://example.org/m1");
  ASSERT_EQ(mission.crew.size(), 1u);
  EXPECT_EQ(mission.crew[0].nationality, "United States");
  ASSERT_EQ(mission.milestones.size(), 2u);
  // Zero is a value and not an absent one: comparing an empty optional with 0.0 would be false.
  EXPECT_EQ(mission.milestones[0].met_seconds, 0.0);
  EXPECT_FALSE(mission.milestones[1].met_seconds);
  EXPECT_FALSE(mission.milestones[1].date);
  EXPECT_EQ(mission.milestones[1].status, MilestoneStatus::upcoming);
  // The first milestone lacks the key altogether, while the second has it, so both outcomes are
  // seen.
  EXPECT_FALSE(mission.milestones[0].horizons_approach_naif);
  EXPECT_EQ(mission.milestones[1].horizons_approach_naif, 301);
}

TEST(MissionJson, EmptyArrayIsAnEmptyCatalogue) {
  for (const char* text : {"[]", " \n[ ]\t\r\n"}) {
    const auto catalogue = read_catalogue(text);
    ASSERT_TRUE(catalogue.has_value()) << catalogue.error().text;
    EXPECT_TRUE(catalogue->empty());
  }
}

TEST(MissionJson, AcceptedVariantsReadAsTheBaseMission) {
  struct Case {
    const char* name;
    std::string from;
    std::string to;
  };
  const Case cases[] = {
      {"unknown key of any value", R"("name":"Mission One",)",
       R"("name":"Mission One","color":{"r":[1,2.5,{"x":null}],"ok":true},"tags":["a"],)"},
      {"unknown key repeated", R"("id":"m1",)", R"("id":"m1","color":1,"color":2,)"},
      {"absent end_date", R"("end_date":null,)", ""},
      {"absent optional texts", R"("image_url":null,"info_url":"https://example.org/m1",)",
       R"("info_url":"https://example.org/m1",)"},
      {"keys in another order", R"("id":"m1","name":"Mission One",)",
       R"("name":"Mission One","id":"m1",)"},
      {"escaped key", R"("agency":"NASA")", R"("\u0061gency":"NASA")"},
      {"offset converted to UTC", R"("launch_date":"2026-04-01T22:35:12Z")",
       R"("launch_date":"2026-04-01T23:35:12+01:00")"},
      {"negative offset", R"("launch_date":"2026-04-01T22:35:12Z")",
       R"("launch_date":"2026-04-01T18:05:12-04:30")"},
      {"integer met_seconds", R"("met_seconds":0,)", R"("met_seconds":0.0,)"},
      {"absent met_seconds and date", R"("met_seconds":null,"date":null,)", ""},
      {"null approach body", R"("notify":true})",
       R"("notify":true,"horizons_approach_naif":null})"},
      {"white space everywhere", R"("naif_id":-31,)", "\n\t\"naif_id\" :\r\n -31 ,  "},
  };
  const Mission base = base_mission();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto catalogue = read_catalogue(catalogue_of(replaced(kMission, c.from, c.to)));
    ASSERT_TRUE(catalogue.has_value()) << catalogue.error().text;
    ASSERT_EQ(catalogue->size(), 1u);
    // Uses the defaulted operator==, which compares all fields, including the nested crew and
    // milestones.
    EXPECT_EQ(catalogue->front(), base);
  }
}

// The last number is 2^64, one more than the largest unsigned 64-bit integer. It must still be
// read as a double, which holds this power of two exactly.
TEST(MissionJson, MetSecondsKeepsFractionsAndLargeIntegers) {
  const auto read = [](std::string_view number) {
    // The doubled braces are literal ones for fmt; the single pair takes the number just as it is
    // spelled, so the reader sees "-1e3" and not a reformatted value.
    return read_milestone(fmt::format(
        R"({{"name":"n","description":"d","met_seconds":{},"status":"upcoming","notify":false}})",
        number));
  };
  EXPECT_EQ(read("129")->met_seconds, 129.0);
  EXPECT_EQ(read("0.125")->met_seconds, 0.125);
  EXPECT_EQ(read("-1e3")->met_seconds, -1000.0);
  EXPECT_EQ(read("18446744073709551616")->met_seconds, 18446744073709551616.0);
}

// Every case rejects the whole document; `at` marks where reading stopped
// (the first occurrence of the text, or the last with `from_end`).
TEST(MissionJson, RejectsWithTheFieldAndPosition) {
  struct Case {
    const char* name;
    std::string document;
    std::string error;
    std::string at;
    bool from_end = false;
  };
  // The edits below work on copies of this text, so each case differs from a valid catalogue by
  // its own change alone.
  const std::string catalogue = catalogue_of(kMission);
  const auto edit = [&](std::string_view from, std::string_view to) {
    return replaced(catalogue, from, to);
  };
  // The markers show when a problem becomes known. A missing field is found only where its object
  // closes, so those cases point at a closing brace. A repeated key is reported at its second
  // appearance, and a null counts as an appearance. In the "required list null" case the old array
  // becomes the value of an unknown key "x", which keeps the JSON well formed. Unknown keys are
  // skipped but their values are still checked, so `[1 2]` and `tru` are refused there too.
  const Case cases[] = {
      {"status texts are exact", edit(R"("status":"active")", R"("status":"Active")"),
       R"(Mission field "status": unknown value "Active", expected one of "pre_launch", "active", "cruise", )"
       R"("orbit", "extended", "completed", "lost")",
       R"("Active")"},
      {"mission type", edit(R"("flyby")", R"("fly_by")"),
       R"(Mission field "mission_type": unknown value "fly_by")", R"("fly_by")"},
      {"reference frame", edit(R"("sun_centered")", R"("moon_centered")"),
       R"(Mission field "reference_frame": unknown value "moon_centered", expected one of "sun_centered", )"
       R"("earth_centered", "planet_centered")",
       R"("moon_centered")"},
      {"milestone status", edit(R"("status":"upcoming")", R"("status":"Upcoming")"),
       R"(Milestone field "status": unknown value "Upcoming", expected one of "completed", "upcoming", "in_progress")",
       R"("Upcoming")"},
      {"naif_id with a fraction", edit("-31,", "-31.0,"),
       R"(Mission field "naif_id": expected an integer within the signed 32-bit range, found -31.0)",
       "-31.0"},
      {"naif_id out of range", edit("-31,", "3000000000,"),
       R"(Mission field "naif_id": expected an integer within the signed 32-bit range, found 3000000000)",
       "3000000000"},
      {"naif_id beyond 64 bits", edit("-31,", "-99999999999999999999,"),
       "found -99999999999999999999", "-99999999999999999999"},
      {"naif_id as text", edit("-31,", R"("-31",)"),
       R"(Mission field "naif_id": expected an integer within the signed 32-bit range, found a string)",
       R"("-31")"},
      {"approach body with a fraction", edit("301}", "301.5}"),
       R"(Milestone field "horizons_approach_naif": expected an integer within the signed 32-bit range, found 301.5)",
       "301.5"},
      {"missing crew",
       edit(
           R"("crew":[{"name":"A","role":"Commander","agency":"NASA","nationality":"United States","bio":"b","image_url":null}],)",
           ""),
       R"(Mission field "crew" is missing)", "}]", true},
      {"first missing field in field order", edit(R"("id":"m1","name":"Mission One",)", ""),
       R"(Mission field "id" is missing)", "}]", true},
      {"missing milestone notify", edit(R"(,"notify":false)", ""),
       R"(Milestone field "notify" is missing)", "}]}]", true},
      {"missing crew bio", edit(R"("bio":"b",)", ""), R"(CrewMember field "bio" is missing)",
       "}],"},
      {"repeated key", edit(R"("name":"Mission One",)", R"("name":"Mission One","name":"Other",)"),
       R"(Mission field "name" appears twice)", R"("name":"Other")"},
      {"repeated null optional", edit(R"("end_date":null,)", R"("end_date":null,"end_date":null,)"),
       R"(Mission field "end_date" appears twice)", R"("end_date":null,"description")"},
      {"required field null", edit(R"("name":"Mission One")", R"("name":null)"),
       R"(Mission field "name": expected a string, found null)", "null"},
      {"required list null", edit(R"("crew":[)", R"("crew":null,"x":[)"),
       R"(Mission field "crew": expected an array of CrewMember objects, found null)",
       R"(null,"x")"},
      {"crew entry not an object", edit(R"("crew":[)", R"("crew":["A",)"),
       R"(Mission field "crew": expected a CrewMember object, found a string)", R"("A")"},
      {"second milestone not an object", edit(R"(},{"name":"Flyby")", R"(},[],{"name":"Flyby")"),
       R"(Mission field "milestones": expected a Milestone object, found an array)", "[]"},
      {"notify as text", edit(R"("notify":true)", R"("notify":"true")"),
       R"(Milestone field "notify": expected true or false, found a string)", R"("true")"},
      {"met_seconds as text", edit(R"("met_seconds":0)", R"("met_seconds":"0")"),
       R"(Milestone field "met_seconds": expected a number or null, found a string)", R"("0")"},
      {"date-time without offset", edit("2026-04-01T22:35:12Z", "2026-04-01T22:35:12"),
       R"(Mission field "launch_date": invalid RFC 3339 date-time "2026-04-01T22:35:12": missing UTC offset)",
       R"("2026-04-01T22:35:12")"},
      {"date-time that does not exist",
       edit(R"("date":"2026-04-01T22:35:12Z")", R"("date":"2026-02-30T00:00:00Z")"),
       R"(Milestone field "date": invalid RFC 3339 date-time "2026-02-30T00:00:00Z")",
       R"("2026-02-30)"},
      {"date-time as a number", edit(R"("date":null)", R"("date":20260401)"),
       R"(Milestone field "date": expected a string, found a number)", "20260401"},
      {"text after the array", catalogue + " x", "unexpected text after the JSON value", "x", true},
      {"second array", catalogue + "\n[]", "unexpected text after the JSON value", "[]", true},
      {"extra closing bracket", catalogue + "]", "unexpected text after the JSON value", "]", true},
      {"array not closed", catalogue.substr(0, catalogue.size() - 1), "unexpected end of the text",
       "", true},
      {"object not closed", catalogue.substr(0, catalogue.size() - 2), "invalid JSON", "", true},
      {"document is an object", kMission, "expected an array of Mission objects, found an object",
       "{"},
      {"empty text", " \n ", "the text holds no JSON value", "", true},
      {"syntax error inside an unknown key", edit(R"("id":"m1",)", R"("id":"m1","color":[1 2],)"),
       "invalid JSON: a comma, colon, bracket or brace is missing or out of place", "2]"},
      {"bad literal inside an unknown key", edit(R"("id":"m1",)", R"("id":"m1","color":tru,)"),
       "invalid JSON value", "tru,"},
      {"bad literal where a text belongs", edit(R"("name":"Mission One")", R"("name":nul)"),
       "invalid JSON value", "nul,"},
      {"malformed number where a text belongs", edit(R"("name":"Mission One")", R"("name":-)"),
       "invalid or out-of-range JSON number", "-,"},
      {"trailing comma", edit("301}]", "301},]"), "invalid JSON", "]}]", true},
      {"missing colon", edit(R"("spacecraft":"Craft")", R"("spacecraft" "Craft")"), "invalid JSON",
       R"("Craft")"},
      {"bad escape", edit(R"("description":"d")", R"("description":"d\x")"),
       "invalid escape sequence", R"("d\x")"},
      {"control character in a text", edit(R"("description":"d")", "\"description\":\"d\te\""),
       "unescaped control character in a JSON string", "\te"},
      {"string not closed", edit(R"("description":"d")", R"("description":"d)"),
       "a JSON string is not closed before the end of the text", "", true},
      {"invalid UTF-8", edit(R"("description":"d")", "\"description\":\"d\xC3(\""),
       "the text is not valid UTF-8", "\xC3("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = read_catalogue(c.document);
    ASSERT_FALSE(result.has_value());
    const auto& error = result.error();
    // A substring is enough, so a case may give just the part of the message that matters to it;
    // the position at the end is checked separately below.
    EXPECT_NE(error.text.find(c.error), std::string::npos) << error.text;
    // An empty marker stands for the end of the document, as with an array that is not closed.
    // Otherwise the marker's first byte is the expected position.
    const std::size_t offset = c.at.empty() ? c.document.size()
                               : c.from_end ? c.document.rfind(c.at)
                                            : c.document.find(c.at);
    ASSERT_NE(offset, std::string::npos);
    // The test documents are one line of ASCII apart from the marked bytes.
    EXPECT_EQ(error.line,
              1u + static_cast<std::size_t>(std::count(
                       c.document.begin(), c.document.begin() + static_cast<long>(offset), '\n')));
    // Finds the last newline before the offset. The guard for 0 is needed because offset - 1 would
    // wrap round to the largest size_t.
    const auto line_start = c.document.rfind('\n', offset == 0 ? 0 : offset - 1);
    const std::size_t column =
        line_start == std::string::npos || offset == 0 ? offset + 1 : offset - line_start;
    EXPECT_EQ(error.column, column);
    // The position in the message must agree with the separate line and column members.
    EXPECT_TRUE(
        error.text.ends_with(fmt::format(" at line {} column {}", error.line, error.column)))
        << error.text;
  }
}

TEST(MissionJson, PositionsCountLinesAndCharacters) {
  // Indented as the built-in catalogue: the bad value sits on line 10.
  const Mission mission = base_mission();
  const std::string indented = write_catalogue(std::span(&mission, 1), 2);
  const auto bad = read_catalogue(
      replaced(indented, R"("mission_type": "flyby")", R"("mission_type": "Flyby")"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().line, 10u);
  // Four spaces, the 14 characters of the quoted key, a colon and a space fill columns 1 to 20.
  EXPECT_EQ(bad.error().column, 21u);

  // "–" is three bytes and one column.
  const auto wide =
      read_milestone(R"({"name":"–","description":"d","status":"Done","notify":true})");
  // Counted in bytes, the bad value would be at column 42; the dash takes two bytes more than its
  // one column.
  ASSERT_FALSE(wide.has_value());
  EXPECT_EQ(wide.error().line, 1u);
  EXPECT_EQ(wide.error().column, 40u);
  EXPECT_EQ(
      wide.error().text,
      R"(Milestone field "status": unknown value "Done", expected one of "completed", "upcoming", )"
      R"("in_progress" at line 1 column 40)");
}

TEST(MissionJson, EndDateIsWrittenAsNullWhetherNullOrAbsent) {
  // The second text has no end_date key at all. After reading, the two can no longer be told
  // apart, so both are written with null.
  for (const auto& text : {kMission, replaced(kMission, R"("end_date":null,)", "")}) {
    const auto mission = read_mission(text);
    ASSERT_TRUE(mission.has_value()) << mission.error().text;
    json::Writer writer;
    write_mission(writer, *mission);
    EXPECT_NE(writer.text().find(R"("destination":"Moon","end_date":null,"description")"),
              std::string::npos);
  }
}

TEST(MissionJson, ApproachBodyIsWrittenLastAndOnlyWhenPresent) {
  Milestone milestone;
  milestone.name = "Flyby";
  milestone.description = "Closest.";
  json::Writer without;
  write_milestone(without, milestone);
  EXPECT_EQ(
      without.text(),
      R"({"name":"Flyby","description":"Closest.","met_seconds":null,"date":null,"status":"upcoming","notify":false})");
  milestone.horizons_approach_naif = 301;
  // The optional does hold a value here, but infinity cannot be written in JSON, so met_seconds is
  // expected as null, just as if it were empty.
  milestone.met_seconds = std::numeric_limits<double>::infinity();
  json::Writer with;
  write_milestone(with, milestone);
  EXPECT_EQ(
      with.text(),
      R"({"name":"Flyby","description":"Closest.","met_seconds":null,"date":null,"status":"upcoming",)"
      R"("notify":false,"horizons_approach_naif":301})");
}

// The fraction grows in groups of three digits and is left out for a whole second: 500
// milliseconds give .500, one microsecond .000001 and seven nanoseconds .000000007.
TEST(MissionJson, DateTimesAreWrittenInUtcWithTheShortestFraction) {
  struct Case {
    std::chrono::nanoseconds after_launch;
    const char* text;
  };
  const Case cases[] = {{std::chrono::nanoseconds{0}, "2026-04-01T22:35:12Z"},
                        {std::chrono::milliseconds{500}, "2026-04-01T22:35:12.500Z"},
                        {std::chrono::microseconds{1}, "2026-04-01T22:35:12.000001Z"},
                        {std::chrono::nanoseconds{7}, "2026-04-01T22:35:12.000000007Z"}};
  Mission mission = base_mission();
  // Copied once, so each case adds its offset to the launch itself and not to the result of the
  // case before.
  const auto launch = mission.launch_date;
  for (const auto& c : cases) {
    mission.end_date = launch + c.after_launch;
    json::Writer writer;
    write_mission(writer, mission);
    EXPECT_NE(writer.text().find(fmt::format(R"("end_date":"{}")", c.text)), std::string::npos)
        << writer.text();
    // Reading the text again shows that nothing is lost down to a single nanosecond.
    const auto back = read_mission(writer.text());
    ASSERT_TRUE(back.has_value()) << back.error().text;
    EXPECT_EQ(back->end_date, mission.end_date);
  }
}

TEST(MissionJson, WrittenCatalogueReadsBackToTheSameRecords) {
  Mission first = base_mission();
  Mission second = base_mission();
  second.id = "m2";
  // Covers what a writer must escape (quote, backslash, newline, a control character) and the
  // multi-byte characters that have to come back unchanged. The space after \x01 also ends the C++
  // escape, which would otherwise take in following hex digits.
  second.description = "Quotes \" and backslashes \\ and\ncontrol \x01 and UTF-8 “é” stay intact.";
  // The lowest 32-bit value here and the highest one for the approach body below test both ends of
  // the range the reader accepts.
  second.naif_id = std::numeric_limits<std::int32_t>::min();
  // This sum is 0.30000000000000004, not 0.3, so the writer must print enough digits to restore
  // the exact double.
  second.milestones[0].met_seconds = 0.1 + 0.2;
  second.milestones[1].horizons_approach_naif = std::numeric_limits<std::int32_t>::max();
  second.end_date = second.launch_date + std::chrono::nanoseconds{123456789};
  // An uncrewed mission must come back with an empty list, which is distinct from a missing "crew"
  // key, an error.
  second.crew.clear();
  const std::vector<Mission> missions = {first, second};
  // Compact and indented text must lead to the same records, since white space between tokens
  // carries no meaning.
  for (const int indent : {0, 2}) {
    const auto back = read_catalogue(write_catalogue(missions, indent));
    ASSERT_TRUE(back.has_value()) << back.error().text;
    EXPECT_EQ(*back, missions);
  }
}

// Whatever a damaged document looks like, the reader never accepts text that
// a full JSON validator rejects, and never crashes.
TEST(MissionJson, RejectsEveryDamagedDocumentAValidatorRejects) {
  const std::string catalogue = catalogue_of(kMission);
  // Structural characters, quote, backslash, space, pieces of numbers and letters from the JSON
  // literals, so that an edit is likely to hit the syntax. The byte 0x80 alone is not valid UTF-8.
  const std::string alphabet = "[]{}:,\"\\ 0-.eanlrtu\x80";
  // The seed is fixed and the standard defines the sequence of mt19937, so a failing round comes
  // back on the next run.
  std::mt19937 random(20260401);
  simdjson::dom::parser validator;
  int rejected = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = catalogue;
    // One to three edits. With so few, the text cannot shrink to nothing, so the modulo by its
    // size below does not divide by zero.
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % damaged.size();
      const char c = alphabet[random() % alphabet.size()];
      // Removes, inserts or overwrites one byte. Overwriting may pick the byte already there, so a
      // round can end with the document unchanged.
      switch (random() % 3) {
        case 0:
          damaged.erase(at, 1);
          break;
        case 1:
          damaged.insert(at, 1, c);
          break;
        default:
          damaged[at] = c;
          break;
      }
    }
    // simdjson reads past the end of its input, so the text is copied into a padded_string, which
    // supplies the extra bytes.
    const bool valid_json = !validator.parse(simdjson::padded_string(damaged)).error();
    const auto result = read_catalogue(damaged);
    // The check goes one way only. Valid JSON may still be refused, for example when the damage
    // hit a key name or a date, so nothing is demanded of the reader in that case.
    if (!valid_json) {
      EXPECT_FALSE(result.has_value()) << damaged;
      ++rejected;
    }
    // Whatever the cause of a refusal, its message must carry a position.
    if (!result) {
      EXPECT_NE(result.error().text.find(" at line "), std::string::npos);
    }
  }
  // Guards the test itself: if the damage rarely produced invalid JSON, the loop would pass
  // without having shown much.
  EXPECT_GT(rejected, 1000);
}

TEST(MissionJson, DeepNestingInAnUnknownKeyIsAnError) {
  // The brackets balance, so the document is well-formed JSON and its depth is the one thing wrong
  // with it. The key is unknown, which shows that skipped values are held to the nesting limit as
  // well.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  const auto result = read_catalogue(
      catalogue_of(replaced(kMission, R"("id":"m1",)", R"("id":"m1","x":)" + deep + ",")));
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().text.find("nested too deeply"), std::string::npos)
      << result.error().text;
}

}  // namespace
}  // namespace zenvara_core::models
