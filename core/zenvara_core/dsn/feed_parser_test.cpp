/*
 * Checks the feed parser from the outside: documents go in as text, and the resulting snapshot or
 * error is compared with expected values. Small documents usually put their dishes behind one
 * Goldstone station through one_station, are parsed by parse_ok and narrowed to that station's
 * entries by only_station_entries. Two stored feeds are checked field by field and as whole JSON
 * texts. Entry time stamps come from the clock, so comparisons of whole snapshots clear them
 * first. The FeedBody tests enter through parse_dsn_body, which puts a size limit and the repair
 * of invalid UTF-8 before the parse.
 */
#include "zenvara_core/dsn/feed_parser.hpp"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "test_support/testdata.hpp"

namespace zenvara_core::dsn {
namespace {

using models::DsnContact;
using models::DsnStatus;
using test_support::read_testdata;

// A failed parse is recorded without ending the test, and the caller goes on with an empty
// snapshot. Callers therefore need an ASSERT on a size or pointer before they index or
// dereference.
DsnStatus parse_ok(std::string_view text) {
  auto parsed = parse_dsn_xml(text);
  EXPECT_TRUE(parsed) << parsed.error().display();
  return parsed ? *parsed : DsnStatus{};
}

// Entries carry the time they were built; clear it to compare the rest.
DsnStatus without_entry_times(DsnStatus status) {
  // The parameter is a copy, so the caller's snapshot keeps its entry times. The snapshot's own
  // timestamp is left alone and still takes part in comparisons.
  for (auto& station : status.stations) {
    for (auto& contact : station.dishes) contact.timestamp = {};
  }
  return status;
}

// Returns the first match in document order. An empty target finds an idle dish, because a missing
// target is compared as "". The pointer leads into status, so status must be a named object that
// outlives it, not a temporary.
const DsnContact* find_entry(const DsnStatus& status, std::string_view dish, std::string_view target) {
  for (const auto& station : status.stations) {
    for (const auto& contact : station.dishes) {
      if (contact.dish == dish && contact.target.value_or("") == target) return &contact;
    }
  }
  return nullptr;
}

// The text carries a fraction only when there is one: whole seconds end in "39Z", one millisecond
// more in "39.001Z".
std::string snapshot_time(const DsnStatus& status) { return time::format_rfc3339(status.timestamp); }

// A document of one station holding the given dish markup.
std::string one_station(std::string_view dishes) {
  // The station is an empty element and the dishes follow it as siblings, as in the feed, so they
  // belong to it by order and not by nesting.
  return "<dsn><station name=\"gdscc\" friendlyName=\"Goldstone\"/>" + std::string(dishes) + "</dsn>";
}

// The reference leads into status. Callers pass the temporary from parse_ok and so must take the
// result with plain auto, which copies the vector; const auto& would be left dangling once the
// statement ends. The static empty vector gives the reference something to bind to when there is
// no station.
const std::vector<DsnContact>& only_station_entries(const DsnStatus& status) {
  static const std::vector<DsnContact> none;
  EXPECT_EQ(status.stations.size(), 1u);
  return status.stations.empty() ? none : status.stations.front().dishes;
}

TEST(FeedParser, RealFeedGivesStationsDishesAndLinkFigures) {
  const DsnStatus status = parse_ok(read_testdata("dsn", "dsn_2026-02-07.xml"));
  EXPECT_EQ(snapshot_time(status), "2026-02-07T20:56:39Z");
  ASSERT_EQ(status.stations.size(), 3u);
  const std::pair<const char*, const char*> names[] = {{"gdscc", "Goldstone"}, {"mdscc", "Madrid"}, {"cdscc", "Canberra"}};
  // These count entries, not antennas: a dish with two targets gives two, and an idle dish gives
  // one.
  const std::size_t entries[] = {4, 3, 4};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(status.stations[i].id, names[i].first);
    EXPECT_EQ(status.stations[i].name, names[i].second);
    EXPECT_EQ(status.stations[i].dishes.size(), entries[i]) << names[i].first;
    for (const auto& contact : status.stations[i].dishes) EXPECT_EQ(contact.station, names[i].first);
  }

  // JWST: the first active downlink naming it is the K-band one; the uplink's rate is 0.
  const DsnContact* jwst = find_entry(status, "DSS54", "JWST");
  // The lookups return null when nothing matches, so a fatal check has to come before the fields
  // are read.
  ASSERT_NE(jwst, nullptr);
  EXPECT_EQ(jwst->station_name, "Madrid");
  EXPECT_EQ(jwst->band, "K");
  EXPECT_EQ(jwst->downlink_rate_bps, 28'000'000u);
  EXPECT_EQ(jwst->uplink_rate_bps, std::nullopt);
  EXPECT_EQ(jwst->signal_power_dbm, -91.0);
  EXPECT_EQ(jwst->range_km, 1'480'000.0);
  EXPECT_EQ(jwst->rtlt_seconds, 9.89);
  EXPECT_EQ(jwst->azimuth, 129.0f);
  EXPECT_EQ(jwst->elevation, 63.0f);

  // SOHO's signals are inactive: only the target's own figures remain.
  const DsnContact* soho = find_entry(status, "DSS26", "SOHO");
  ASSERT_NE(soho, nullptr);
  EXPECT_EQ(soho->band, std::nullopt);
  EXPECT_EQ(soho->downlink_rate_bps, std::nullopt);
  EXPECT_EQ(soho->signal_power_dbm, std::nullopt);
  EXPECT_EQ(soho->range_km, 1'640'000.0);
  EXPECT_EQ(soho->rtlt_seconds, 10.9);

  // DSS36 has two active VGR2 downlinks; the first (rate 0) is the one used.
  const DsnContact* voyager = find_entry(status, "DSS36", "VGR2");
  ASSERT_NE(voyager, nullptr);
  // A rate of 0 reads as no rate, yet it does not send the parser on to the second downlink: power
  // and band still come from the first.
  EXPECT_EQ(voyager->downlink_rate_bps, std::nullopt);
  EXPECT_EQ(voyager->signal_power_dbm, -170.0);
  EXPECT_EQ(voyager->band, "X");

  // "DSS" and "DSN" placeholders leave idle dishes.
  const DsnContact* idle = find_entry(status, "DSS14", "");
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(idle->target, std::nullopt);
  EXPECT_EQ(idle->range_km, std::nullopt);
  EXPECT_EQ(idle->elevation, 90.0f);
}

// A signal without an active attribute counts as inactive, so band, rates and power stay empty
// throughout this older format, while range, light time and angles come from the target and the
// dish.
TEST(FeedParser, OlderFeedWithoutActiveFlagsKeepsOnlyTargetFigures) {
  const DsnStatus status = parse_ok(read_testdata("dsn", "dsn_2022-12-07_oldformat_oneline.xml"));
  EXPECT_EQ(snapshot_time(status), "2022-12-07T13:18:53Z");
  ASSERT_EQ(status.stations.size(), 3u);
  EXPECT_EQ(status.stations[0].dishes.size(), 2u);
  EXPECT_EQ(status.stations[1].dishes.size(), 5u);
  EXPECT_EQ(status.stations[2].dishes.size(), 4u);
  for (const auto& station : status.stations) {
    for (const auto& contact : station.dishes) {
      ASSERT_TRUE(contact.target) << contact.dish;
      EXPECT_EQ(contact.band, std::nullopt) << contact.dish;
      EXPECT_EQ(contact.downlink_rate_bps, std::nullopt) << contact.dish;
      EXPECT_EQ(contact.uplink_rate_bps, std::nullopt) << contact.dish;
      EXPECT_EQ(contact.signal_power_dbm, std::nullopt) << contact.dish;
    }
  }
  const DsnContact* orion = find_entry(status, "DSS34", "EM1");
  ASSERT_NE(orion, nullptr);
  EXPECT_EQ(orion->station_name, "Canberra");
  EXPECT_EQ(orion->range_km, 387'000.0);
  EXPECT_EQ(orion->rtlt_seconds, 2.581);
  // Angles are single precision. 330.6 has no exact binary form, so the f suffix is needed: the
  // stored float would not equal the double 330.6.
  EXPECT_EQ(orion->azimuth, 330.6f);
  EXPECT_EQ(orion->elevation, 37.39f);
  const DsnContact* test = find_entry(status, "DSS63", "TEST");
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->range_km, std::nullopt);
  EXPECT_EQ(test->rtlt_seconds, std::nullopt);
}

// Comparing the JSON as text pins field order and number formatting as well as the values, so a
// change to the writer shows up here too. Trailing newlines of the stored file are cut because the
// writer's text ends without one.
TEST(FeedParser, RealFeedsMatchTheirGoldenSnapshots) {
  for (const std::string name : {"dsn_2026-02-07", "dsn_2022-12-07_oldformat_oneline"}) {
    const DsnStatus status = without_entry_times(parse_ok(read_testdata("dsn", name + ".xml")));
    std::string golden = read_testdata("dsn", name + ".snapshot.json");
    while (!golden.empty() && golden.back() == '\n') golden.pop_back();
    EXPECT_EQ(models::to_json(status, 2), golden) << name;
  }
}

TEST(FeedParser, ChunkBoundariesDoNotChangeTheResult) {
  std::string text = read_testdata("dsn", "dsn_2026-02-07.xml");
  // A time stamp written with character references and a comment before it.
  text.insert(text.rfind("</dsn>"), "<!-- c --><timestamp> &#49;7704977990&#48;1 </timestamp>");
  const DsnStatus whole = without_entry_times(parse_ok(text));
  // The references decode to 1 and 0, so the inserted text reads 1770497799001. It comes last and
  // replaces the feed's own time, and the extra millisecond proves that the inserted element was
  // the one used.
  EXPECT_EQ(snapshot_time(whole), "2026-02-07T20:56:39.001Z");
  // Chunks of one byte cut through every tag, attribute value, character reference and comment;
  // the larger sizes move the cuts to other places.
  for (const std::size_t chunk : {1u, 2u, 7u, 100u, 4096u}) {
    auto parsed = detail::parse_dsn_xml_in_chunks(text, chunk);
    ASSERT_TRUE(parsed) << chunk;
    EXPECT_EQ(without_entry_times(*parsed), whole) << chunk;
  }
}

TEST(FeedParser, EachStationTakesTheDishesUpToTheNext) {
  const DsnStatus status = parse_ok(
      "<dsn><station name='gdscc'/><dish name='A'></dish><dish name='B'></dish>"
      "<station name='mdscc'/><station name='cdscc'/><dish name='C'></dish></dsn>");
  // mdscc is followed at once by cdscc, so it stays in the result with no dishes instead of being
  // left out.
  ASSERT_EQ(status.stations.size(), 3u);
  EXPECT_EQ(status.stations[0].dishes.size(), 2u);
  EXPECT_TRUE(status.stations[1].dishes.empty());
  ASSERT_EQ(status.stations[2].dishes.size(), 1u);
  EXPECT_EQ(status.stations[2].dishes[0].dish, "C");
  // No friendlyName was given, so the name comes from the station code.
  EXPECT_EQ(status.stations[2].dishes[0].station_name, "Canberra");
}

TEST(FeedParser, EntriesThatNoStationTakesAreDropped) {
  // Without any station in the document the finished dish has nowhere to go, and the parse still
  // succeeds.
  EXPECT_TRUE(parse_ok("<dsn><dish name='A'></dish></dsn>").stations.empty());
  // A station without a code takes nothing; its dishes wait for the next one.
  const DsnStatus status = parse_ok(
      "<dsn><station friendlyName='Nowhere'/><dish name='A'></dish><station name='xyz'/><dish name='B'></dish></dsn>");
  ASSERT_EQ(status.stations.size(), 1u);
  ASSERT_EQ(status.stations[0].dishes.size(), 2u);
  // A was built while the station without a code was current and keeps that display name, although
  // it is filed under xyz together with B.
  EXPECT_EQ(status.stations[0].dishes[0].station_name, "Nowhere");
  EXPECT_EQ(status.stations[0].dishes[1].station_name, "xyz");
}

TEST(FeedParser, StationDisplayNames) {
  struct Case {
    const char* tag;
    const char* name;
  };
  // Without a friendlyName the three known codes get a built-in name and an unknown code stands
  // for itself. A friendlyName that is present wins even when it is empty, and it may come before
  // or after the code.
  const Case cases[] = {
      {"<station name='mdscc'/>", "Madrid"},
      {"<station name='gdscc'/>", "Goldstone"},
      {"<station name='cdscc'/>", "Canberra"},
      {"<station name='xyz'/>", "xyz"},
      {"<station name='mdscc' friendlyName='Robledo'/>", "Robledo"},
      {"<station friendlyName='' name='gdscc'/>", ""},
  };
  for (const auto& c : cases) {
    const DsnStatus status = parse_ok(std::string("<dsn>") + c.tag + "</dsn>");
    ASSERT_EQ(status.stations.size(), 1u) << c.tag;
    EXPECT_EQ(status.stations[0].name, c.name) << c.tag;
  }
}

TEST(FeedParser, PlaceholderTargetsLeaveOneIdleEntry) {
  const auto entries = only_station_entries(parse_ok(one_station(
      "<dish name='DSS25' azimuthAngle='251' elevationAngle='13'><target name='DSN' downlegRange='5'/>"
      "<target name='DSS'/><downSignal active='true' band='X' dataRate='10' spacecraft='DSN'/></dish>")));
  // Two placeholder targets give one idle entry, not two. The range of 5 and the signal's band and
  // rate are dropped with them, while the angles belong to the dish and stay.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].target, std::nullopt);
  EXPECT_EQ(entries[0].band, std::nullopt);
  EXPECT_EQ(entries[0].downlink_rate_bps, std::nullopt);
  EXPECT_EQ(entries[0].range_km, std::nullopt);
  EXPECT_EQ(entries[0].azimuth, 251.0f);
  EXPECT_EQ(entries[0].station, "gdscc");
}

TEST(FeedParser, SignalsServeOnlyTheTargetTheyName) {
  // The signals come before the targets here, so they can be matched only once the whole dish has
  // been read.
  const auto entries = only_station_entries(parse_ok(one_station(
      "<dish name='DSS43'><downSignal active='true' band='X' dataRate='160.9' power='-150.2' spacecraft='VGR2'/>"
      "<upSignal active='true' dataRate='16' spacecraft='VGR2'/><upSignal active='true' dataRate='99' "
      "spacecraft='VGR2'/><target name='VGR1' downlegRange='2.4e10'/><target name='VGR2'/>"
      "<target name='vgr2'/></dish>")));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].target, "VGR1");
  EXPECT_EQ(entries[0].band, std::nullopt);
  EXPECT_EQ(entries[0].downlink_rate_bps, std::nullopt);
  EXPECT_EQ(entries[0].signal_power_dbm, std::nullopt);
  EXPECT_EQ(entries[0].range_km, 2.4e10);
  EXPECT_EQ(entries[1].target, "VGR2");
  EXPECT_EQ(entries[1].band, "X");
  // Rates are cut to whole bits per second, 160.9 to 160, and of two active uplinks naming the
  // target the first one counts, 16 and not 99.
  EXPECT_EQ(entries[1].downlink_rate_bps, 160u);
  EXPECT_EQ(entries[1].uplink_rate_bps, 16u);
  EXPECT_EQ(entries[1].signal_power_dbm, -150.2);
  EXPECT_EQ(entries[1].range_km, std::nullopt);
  EXPECT_EQ(entries[2].band, std::nullopt);  // names match byte for byte
}

TEST(FeedParser, OnlySignalsMarkedExactlyTrueCount) {
  // The last case leaves the attribute out altogether, which has to behave like any value other
  // than the exact lower-case text.
  for (const char* active : {"active='false'", "active='True'", "active=''", ""}) {
    const auto entries = only_station_entries(parse_ok(one_station(
        std::string("<dish name='D'><downSignal ") + active +
        " band='X' dataRate='100' power='-120' spacecraft='MRO'/><upSignal " + active +
        " dataRate='100' spacecraft='MRO'/><target name='MRO'/></dish>")));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].band, std::nullopt) << active;
    EXPECT_EQ(entries[0].downlink_rate_bps, std::nullopt) << active;
    EXPECT_EQ(entries[0].uplink_rate_bps, std::nullopt) << active;
    EXPECT_EQ(entries[0].signal_power_dbm, std::nullopt) << active;
  }
}

TEST(FeedParser, AttributeNumbers) {
  // Each row feeds one text to every kind of figure, with an empty optional where the text must
  // give no value.
  struct Case {
    const char* rate;   // dataRate of the downlink
    const char* power;  // its power
    const char* range;  // downlegRange and rtlt of the target
    std::optional<std::uint64_t> rate_bps;
    std::optional<double> power_dbm;
    std::optional<double> range_km;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Rates and ranges must be above zero before conversion, so 0 and -1 give none, but 0.5 passes
  // and is then cut to a rate of 0. Power may be zero or negative. Numbers too large are not
  // failures: 1e400 reads as infinity and a rate of 1e30 is capped at the largest 64-bit value.
  // 1e-400 shrinks to 0 and so gives no range. Spaces, doubled signs, hexadecimal and trailing
  // characters make a text unreadable.
  const Case cases[] = {
      {"0", "-150.2", "0", std::nullopt, -150.2, std::nullopt},
      {"-1", "0", "-1.000e+00", std::nullopt, 0.0, std::nullopt},
      {"160.9", "+5", "3.870e+05", 160u, 5.0, 387'000.0},
      {"0.5", "-0", ".5", 0u, -0.0, 0.5},
      {"1e30", "1e400", "1e400", std::numeric_limits<std::uint64_t>::max(), inf, inf},
      {"inf", "-Infinity", "1e-400", std::numeric_limits<std::uint64_t>::max(), -inf, std::nullopt},
      {"NaN", "", "nan", std::nullopt, std::nullopt, std::nullopt},
      {" 5", "5 ", "5x", std::nullopt, std::nullopt, std::nullopt},
      {"+-5", "0x10", "nan(1)", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto entries = only_station_entries(parse_ok(one_station(
        fmt::format("<dish name='D'><downSignal active='true' dataRate='{}' power='{}' spacecraft='S'/>"
                    "<target name='S' downlegRange='{}' rtlt='{}'/></dish>",
                    c.rate, c.power, c.range, c.range))));
    ASSERT_EQ(entries.size(), 1u);
    // Comparing the optionals keeps a rate of 0 apart from a missing one, which is the difference
    // between the rows 0.5 and 0.
    EXPECT_EQ(entries[0].downlink_rate_bps, c.rate_bps) << c.rate;
    EXPECT_EQ(entries[0].signal_power_dbm, c.power_dbm) << c.power;
    EXPECT_EQ(entries[0].range_km, c.range_km) << c.range;
    // Range and light time are given the same text, so both must follow the same rules.
    EXPECT_EQ(entries[0].rtlt_seconds, c.range_km) << c.range;
  }
}

TEST(FeedParser, DishAnglesAreReadAsSinglePrecision) {
  const auto entries = only_station_entries(parse_ok(one_station(
      "<dish name='A' azimuthAngle='123.4567' elevationAngle='NaN'></dish>"
      "<dish name='B' azimuthAngle='' elevationAngle='high'></dish><dish name='C'></dish>")));
  ASSERT_EQ(entries.size(), 3u);
  // NaN does not equal itself, so the angles are compared as JSON, where it is written as null.
  // The text also shows the precision: a double made from the float would print more digits than
  // 123.4567. Empty, unreadable and missing angles all give 0.
  json::Writer out;
  out.begin_array();
  for (const auto& contact : entries) out.number_f32(contact.azimuth).number_f32(contact.elevation);
  out.end_array();
  EXPECT_EQ(out.text(), "[123.4567,null,0,0,0,0]");
}

TEST(FeedParser, EmptyElementDishYieldsNothing) {
  // Only a separate end tag turns a dish into entries, so the parser tells an empty element from a
  // start tag followed directly by an end tag. A and C give nothing, and Y goes to C, which never
  // ends.
  const auto entries = only_station_entries(parse_ok(one_station(
      "<dish name='A'/><dish name='B'><target name='X'/></dish><dish name='C' /><target name='Y'/>")));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].dish, "B");
  EXPECT_EQ(entries[0].target, "X");
}

TEST(FeedParser, DishLeftOpenIsDroppedByTheNextDish) {
  // Targets after an empty-element dish belong to it until a new dish starts.
  const auto entries = only_station_entries(parse_ok(one_station(
      "<dish name='A'/><target name='Lost'/><dish name='B'><target name='X'/></dish>")));
  // Lost was collected for A and has to vanish with it when B starts; if it leaked into B there
  // would be two entries.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].target, "X");
}

TEST(FeedParser, TargetsAndSignalsOutsideADishAreIgnored) {
  const auto entries = only_station_entries(parse_ok(one_station(
      "<target name='X'/><downSignal active='true' spacecraft='X' band='S'/><dish name='D'><target name='X'/>"
      "</dish><target name='Y'/>")));
  // The downlink naming X comes before any dish is open, so it must not be kept for the X inside
  // D. Y comes after the end tag and adds no entry.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].band, std::nullopt);
}

TEST(FeedParser, SnapshotTimeFromIntegerText) {
  struct Case {
    const char* text;
    const char* time;  // nullptr: the parse time is used
  };
  // The threshold itself is refused and one millisecond more is accepted. A comment cuts the text
  // into pieces that are judged separately, and neither 17000 nor 00000000 is large enough, while
  // a character reference joins its neighbours into one number. Text in a CDATA section is not
  // taken as a time.
  const Case cases[] = {
      {"1700000000123", "2023-11-14T22:13:20.123Z"},
      {"\n  +1700000000000\t", "2023-11-14T22:13:20Z"},
      {"\xC2\xA0" "1700000000000\xE3\x80\x80", "2023-11-14T22:13:20Z"},  // Unicode spaces trimmed too
      {"1000000000000", nullptr},
      {"1000000000001", "2001-09-09T01:46:40.001Z"},
      {"-1700000000000", nullptr},
      {"1700000000000.5", nullptr},
      {"1 700000000000", nullptr},
      {"99999999999999999999", nullptr},  // beyond 64 bits
      {"9300000000000000", nullptr},      // beyond the last representable instant
      {"<![CDATA[1700000000000]]>", nullptr},
      {"17000<!-- split -->00000000", nullptr},
      {"1700000000&#48;00", "2023-11-14T22:13:20Z"},
  };
  for (const auto& c : cases) {
    // The clock is read on both sides of the parse, so a fallback time can be checked without
    // knowing it exactly.
    const auto before = time::now();
    const DsnStatus status = parse_ok(std::string("<dsn><timestamp>") + c.text + "</timestamp></dsn>");
    const auto after = time::now();
    if (c.time) {
      EXPECT_EQ(snapshot_time(status), c.time) << c.text;
    } else {
      EXPECT_TRUE(status.timestamp >= before && status.timestamp <= after) << c.text;
    }
  }
}

TEST(FeedParser, LaterTimeTextWinsWhateverItsElement) {
  const DsnStatus status =
      parse_ok("<dsn><station name='x' timeUTC='1800000000000'/>1600000000000<a>1700000000000</a>12</dsn>");
  // The attribute with 1800000000000 is not text and is ignored. 1600000000000 is accepted, then
  // replaced by 1700000000000 from inside another element; the final 12 is below the threshold and
  // leaves that in place.
  EXPECT_EQ(snapshot_time(status), "2023-11-14T22:13:20Z");
}

TEST(FeedParser, EntryTimesComeFromTheClock) {
  const auto before = time::now();
  // The document's own time lies in 2020, so an entry that took it would fall outside the measured
  // interval.
  const auto entries = only_station_entries(
      parse_ok(one_station("<dish name='A'><target name='X'/><target name='Y'/></dish><timestamp>1600000000000</timestamp>")));
  const auto after = time::now();
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& contact : entries) EXPECT_TRUE(contact.timestamp >= before && contact.timestamp <= after);
  // Entries are built in target order, each reading the clock, so equal times are allowed but not
  // decreasing ones.
  EXPECT_LE(entries[0].timestamp, entries[1].timestamp);
}

TEST(FeedParser, EntitiesAreDecoded) {
  const auto entries = only_station_entries(parse_ok(one_station(
      "<dish name='DSS&amp;&#x31;4'><target name='A&lt;B&quot;'/></dish>")));
  ASSERT_EQ(entries.size(), 1u);
  // The hexadecimal reference 31 is the digit 1. The predefined entities need no document type, so
  // they work although such declarations are refused.
  EXPECT_EQ(entries[0].dish, "DSS&14");
  EXPECT_EQ(entries[0].target, "A<B\"");
}

TEST(FeedParser, MalformedDocumentsFailWithTheReadersText) {
  struct Case {
    std::string text;
    const char* message;
  };
  // Lines and columns count from 1. In the first case the two spaces, the 15 characters of the
  // dish tag and the two of the closing bracket and slash put the wrong name at column 20. The
  // unfinished document is 28 characters long, so its end is reported at column 29.
  const Case cases[] = {
      {"<dsn>\n  <dish name='A'></station>\n</dsn>", "XML parse error: mismatched tag (line 2, column 20)"},
      {"<dsn><dish name='&bogus;'></dish></dsn>", "XML parse error: undefined entity (line 1, column 6)"},
      {"<dsn>&bogus;</dsn>", "XML parse error: undefined entity (line 1, column 6)"},
      {"<dsn><dish name='A' name='B'/></dsn>", "XML parse error: duplicate attribute (line 1, column 21)"},
      {"", "XML parse error: no element found (line 1, column 1)"},
      {"Service Unavailable", "XML parse error: syntax error (line 1, column 1)"},
      {"<dsn><station name='gdscc'/>", "XML parse error: no element found (line 1, column 29)"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_dsn_xml(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().kind(), DsnError::Kind::Parse);
    // text() holds the bare message, and display() puts the prefix for this kind of error in front
    // of it.
    EXPECT_EQ(parsed.error().text(), c.message) << c.text;
    EXPECT_EQ(parsed.error().display(), std::string("Failed to parse DSN XML: ") + c.message);
  }
}

TEST(FeedBody, InvalidUtf8IsReplacedBeforeParsing) {
  // The literals are split after the escapes because a hexadecimal escape would swallow the digits
  // 14 as well. The target is a three-byte sequence cut short after two bytes, which becomes one
  // replacement character, not two.
  const auto parsed = parse_dsn_body(one_station("<dish name='DSS\xFF" "14'><target name='\xE2\x82'/></dish>"));
  ASSERT_TRUE(parsed) << parsed.error().display();
  const auto entries = only_station_entries(*parsed);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].dish, "DSS\xEF\xBF\xBD" "14");
  EXPECT_EQ(entries[0].target, "\xEF\xBF\xBD");
}

TEST(FeedBody, SizeLimitIsInclusive) {
  std::string body = read_testdata("dsn", "dsn_2026-02-07.xml");
  // XML allows white space after the root element, so padding reaches the limit without changing
  // the content. The stored feed must be smaller than the limit, or the unsigned subtraction would
  // wrap.
  body.append(kSizeLimitBytes - body.size(), ' ');
  ASSERT_EQ(body.size(), 1'048'576u);
  const auto parsed = parse_dsn_body(body);
  ASSERT_TRUE(parsed) << parsed.error().display();
  EXPECT_EQ(parsed->stations.size(), 3u);

  // One byte more is refused for its size alone: the message lacks the "XML parse error" prefix,
  // though the kind is still Parse.
  body.push_back(' ');
  const auto refused = parse_dsn_body(body);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), DsnError::Kind::Parse);
  EXPECT_EQ(refused.error().display(), "Failed to parse DSN XML: DSN response exceeds size limit");
}

}  // namespace
}  // namespace zenvara_core::dsn
