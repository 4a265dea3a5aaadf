/*
 * Compares the catalogue embedded in the executable with tables written out by hand, so an edit to
 * the data has to be repeated here on purpose. The tests that look at records share one parsed
 * copy, walk it in catalogue order and match it row by row; missions, milestones and crew each
 * have their own table. Two further tests go the other way and write records back to JSON, and the
 * last one feeds the reader bad text to check the error it reports.
 */
#include "zenvara_core/missions_config/bundled_missions.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "zenvara_core/models/mission_json.hpp"

namespace zenvara_core::missions_config {
namespace {

using models::MilestoneStatus;
using models::Mission;
using models::MissionStatus;
using models::MissionType;
using models::ReferenceFrame;

// Renders a missing time as the word null, so that the tables can hold plain strings for present
// and absent dates alike.
std::string text_of(const std::optional<time::Instant>& instant) {
  return instant ? time::format_rfc3339(*instant) : "null";
}

// Parsed on first use and then shared, which is why it is handed out as const. If the built-in
// text does not parse, value() throws and the calling test fails with that exception.
const std::vector<Mission>& catalogue() {
  static const std::vector<Mission> missions = read_bundled_missions().value();
  return missions;
}

// Rows are matched by position, so reordering the catalogue fails this test even when the records
// themselves are unchanged.
TEST(BundledMissions, HoldsTheThirteenMissionsInOrder) {
  struct Row {
    const char* id;
    const char* name;
    const char* agency;
    const char* spacecraft;
    // Negative in every row, as NAIF numbers spacecraft; the approach bodies in the milestone
    // table have positive numbers.
    std::int32_t naif_id;
    const char* dsn_target_name;
    MissionStatus status;
    MissionType type;
    ReferenceFrame frame;
    const char* launch;
    const char* end;
    // Only the count is checked here. The column adds up to 11 + 3 + 2 + 7 + 2 + 4 = 29, the
    // length of the milestone table in the next test, so the two must be changed together.
    std::size_t milestones;
    std::size_t crew;
    const char* vehicle;
    const char* site;
    const char* destination;
  };
  using enum MissionStatus;
  using enum MissionType;
  using enum ReferenceFrame;
  const Row rows[] = {
      {"artemis-2", "Artemis II", "NASA", "Orion MPCV-2", -1024, "EM2", active, crewed_lunar,
       earth_centered, "2026-04-01T22:35:12Z", "null", 11, 4, "SLS Block 1",
       "LC-39B, Kennedy Space Center", "Moon (free-return flyby)"},
      {"jwst", "James Webb Space Telescope", "NASA/ESA/CSA", "JWST", -170, "JWST", orbit, lagrange,
       earth_centered, "2021-12-25T12:20:00Z", "null", 0, 0, "Ariane 5 ECA",
       "ELA-3, Guiana Space Centre", "Sun-Earth L2"},
      {"voyager-1", "Voyager 1", "NASA/JPL", "Voyager 1", -31, "VGR1", extended, interstellar,
       sun_centered, "1977-09-05T12:56:00Z", "null", 0, 0, "Titan IIIE/Centaur",
       "LC-41, Cape Canaveral", "Interstellar space"},
      {"voyager-2", "Voyager 2", "NASA/JPL", "Voyager 2", -32, "VGR2", extended, interstellar,
       sun_centered, "1977-08-20T14:29:00Z", "null", 0, 0, "Titan IIIE/Centaur",
       "LC-41, Cape Canaveral", "Interstellar space"},
      {"europa-clipper", "Europa Clipper", "NASA/JPL", "Europa Clipper", -159, "EURC", cruise,
       planetary_orbit, sun_centered, "2024-10-14T16:06:00Z", "null", 3, 0, "Falcon Heavy",
       "LC-39A, Kennedy Space Center", "Jupiter (Europa orbit)"},
      {"parker-solar-probe", "Parker Solar Probe", "NASA/APL", "Parker Solar Probe", -96, "SPP",
       active, heliocentric, sun_centered, "2018-08-12T07:31:00Z", "null", 0, 0, "Delta IV Heavy",
       "SLC-37B, Cape Canaveral", "Sun (close approach)"},
      {"new-horizons", "New Horizons", "NASA/APL", "New Horizons", -98, "NHPC", extended,
       kuiper_belt, sun_centered, "2006-01-19T19:00:00Z", "null", 2, 0, "Atlas V 551",
       "SLC-41, Cape Canaveral", "Kuiper Belt"},
      {"lucy", "Lucy", "NASA/GSFC", "Lucy", -49, "LUCY", cruise, flyby, sun_centered,
       "2021-10-16T09:34:00Z", "null", 7, 0, "Atlas V 401", "SLC-41, Cape Canaveral",
       "Jupiter Trojan asteroids"},
      {"psyche", "Psyche", "NASA/JPL", "Psyche", -255, "PSYC", cruise, planetary_orbit,
       sun_centered, "2023-10-13T14:19:00Z", "null", 2, 0, "Falcon Heavy",
       "LC-39A, Kennedy Space Center", "16 Psyche (asteroid orbit)"},
      {"juno", "Juno", "NASA/JPL", "Juno", -61, "JUNO", completed, planetary_orbit, sun_centered,
       "2011-08-05T16:25:00Z", "2025-09-22T00:00:00Z", 4, 0, "Atlas V 551",
       "SLC-41, Cape Canaveral", "Jupiter (polar orbit)"},
      {"mars-odyssey", "Mars Odyssey", "NASA/JPL", "2001 Mars Odyssey", -53, "M01O", orbit,
       planetary_orbit, sun_centered, "2001-04-07T15:02:00Z", "null", 0, 0, "Delta II 7925",
       "SLC-17A, Cape Canaveral", "Mars (orbit)"},
      {"mro", "Mars Reconnaissance Orbiter", "NASA/JPL", "MRO", -74, "MRO", orbit, planetary_orbit,
       sun_centered, "2005-08-12T11:43:00Z", "null", 0, 0, "Atlas V 401", "SLC-41, Cape Canaveral",
       "Mars (orbit)"},
      {"maven", "MAVEN", "NASA/GSFC", "MAVEN", -202, "MVN", orbit, planetary_orbit, sun_centered,
       "2013-11-18T18:28:00Z", "null", 0, 0, "Atlas V 401", "SLC-41, Cape Canaveral",
       "Mars (orbit)"},
  };
  const auto& missions = catalogue();
  // Must stop the test on a mismatch, because the loop indexes rows with positions taken from
  // missions.
  ASSERT_EQ(missions.size(), std::size(rows));
  for (std::size_t i = 0; i < missions.size(); ++i) {
    const Mission& m = missions[i];
    const Row& row = rows[i];
    // Adds the mission's id to every failure message below, which would otherwise not say which
    // row it came from.
    SCOPED_TRACE(row.id);
    EXPECT_EQ(m.id, row.id);
    EXPECT_EQ(m.name, row.name);
    EXPECT_EQ(m.agency, row.agency);
    EXPECT_EQ(m.spacecraft, row.spacecraft);
    EXPECT_EQ(m.naif_id, row.naif_id);
    EXPECT_EQ(m.dsn_target_name, row.dsn_target_name);
    EXPECT_EQ(m.status, row.status);
    EXPECT_EQ(m.mission_type, row.type);
    EXPECT_EQ(m.reference_frame, row.frame);
    EXPECT_EQ(time::format_rfc3339(m.launch_date), row.launch);
    EXPECT_EQ(text_of(m.end_date), row.end);
    EXPECT_EQ(m.milestones.size(), row.milestones);
    EXPECT_EQ(m.crew.size(), row.crew);
    EXPECT_EQ(m.launch_vehicle, row.vehicle);
    EXPECT_EQ(m.launch_site, row.site);
    EXPECT_EQ(m.destination, row.destination);
    // The length is counted in UTF-8 bytes, not characters, so a dash or an accented letter counts
    // more than once.
    EXPECT_GE(m.description.size(), 280u);
    EXPECT_LE(m.description.size(), 410u);
    EXPECT_FALSE(m.image_url);
    // An ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(m.info_url);
    EXPECT_TRUE(m.info_url->starts_with("https://")) << *m.info_url;
  }
}

// The milestones of all missions form one flat table, in catalogue order and then in each
// mission's own order.
TEST(BundledMissions, HoldsTheTwentyNineMilestones) {
  struct Row {
    const char* mission;
    const char* name;
    // Seconds since launch. Only the artemis-2 rows have them; the others carry a date alone.
    std::optional<double> met_seconds;
    const char* date;
    MilestoneStatus status;
    bool notify;
    // The NAIF number of the body approached: 301 is the Moon, 399 the Earth and 499 Mars. Most
    // rows have none, including some flybys.
    std::optional<std::int32_t> approach;
  };
  using enum MilestoneStatus;
  const auto none = std::nullopt;
  const Row rows[] = {
      {"artemis-2", "Launch", 0, "2026-04-01T22:35:12Z", completed, true, none},
      {"artemis-2", "Booster Separation", 129, "null", completed, false, none},
      {"artemis-2", "Core Stage MECO", 480, "null", completed, false, none},
      {"artemis-2", "Translunar Injection", 90828, "2026-04-02T23:49:00Z", completed, true, none},
      {"artemis-2", "ICPS Separation", 91177, "null", completed, false, none},
      {"artemis-2", "Outbound Coast", 91800, "null", in_progress, false, none},
      {"artemis-2", "Lunar Flyby (Closest Approach)", 414600, "2026-04-06T17:45:00Z", upcoming,
       true, 301},
      {"artemis-2", "Return Coast", 421200, "null", upcoming, false, none},
      {"artemis-2", "Service Module Separation", 782628, "null", upcoming, false, none},
      {"artemis-2", "Reentry", 782928, "null", upcoming, true, none},
      {"artemis-2", "Splashdown", 783948, "2026-04-11T00:21:00Z", upcoming, true, none},
      {"europa-clipper", "Mars Flyby", none, "2025-03-01T00:00:00Z", completed, false, none},
      {"europa-clipper", "Earth Flyby", none, "2026-12-03T21:15:00Z", upcoming, true, 399},
      {"europa-clipper", "Jupiter Orbit Insertion", none, "2030-04-11T00:00:00Z", upcoming, true,
       none},
      {"new-horizons", "Pluto Flyby", none, "2015-07-14T11:49:00Z", completed, false, none},
      {"new-horizons", "Arrokoth Flyby", none, "2019-01-01T05:33:00Z", completed, false, none},
      {"lucy", "Dinkinesh Flyby", none, "2023-11-01T00:00:00Z", completed, false, none},
      {"lucy", "Donaldjohanson Flyby", none, "2025-04-20T00:00:00Z", completed, false, none},
      {"lucy", "Eurybates Flyby", none, "2027-08-12T00:00:00Z", upcoming, true, none},
      {"lucy", "Polymele Flyby", none, "2027-09-15T00:00:00Z", upcoming, true, none},
      {"lucy", "Leucus Flyby", none, "2028-04-18T00:00:00Z", upcoming, true, none},
      {"lucy", "Orus Flyby", none, "2028-11-11T00:00:00Z", upcoming, true, none},
      {"lucy", "Patroclus–Menoetius Flyby", none, "2033-03-02T00:00:00Z", upcoming, true, none},
      {"psyche", "Mars Gravity Assist", none, "2026-05-01T00:00:00Z", upcoming, true, 499},
      {"psyche", "Psyche Orbit Insertion", none, "2029-08-01T00:00:00Z", upcoming, true, none},
      {"juno", "Jupiter Orbit Insertion", none, "2016-07-05T03:53:00Z", completed, false, none},
      {"juno", "Europa Flyby", none, "2022-09-29T00:00:00Z", completed, false, none},
      {"juno", "Io Flybys", none, "2024-02-03T00:00:00Z", completed, false, none},
      {"juno", "End of Mission", none, "2025-09-22T00:00:00Z", completed, false, none},
  };
  // Runs on across missions and is not reset for each one, which is what ties the nested loops to
  // the flat table.
  std::size_t next = 0;
  for (const Mission& m : catalogue()) {
    for (const auto& milestone : m.milestones) {
      // Guards the index below: a milestone too many ends the test here instead of reading past
      // the table.
      ASSERT_LT(next, std::size(rows));
      const Row& row = rows[next++];
      SCOPED_TRACE(row.name);
      // Catches a milestone that has moved to a neighbouring mission while the overall order
      // stayed the same.
      EXPECT_EQ(m.id, row.mission);
      EXPECT_EQ(milestone.name, row.name);
      // Compares optionals, so two absent values are equal and an absent one differs from 0, the
      // value of the launch itself. Exact comparison of doubles works because the times are whole
      // seconds.
      EXPECT_EQ(milestone.met_seconds, row.met_seconds);
      EXPECT_EQ(text_of(milestone.date), row.date);
      EXPECT_EQ(milestone.status, row.status);
      EXPECT_EQ(milestone.notify, row.notify);
      EXPECT_EQ(milestone.horizons_approach_naif, row.approach);
      EXPECT_GE(milestone.description.size(), 40u);
      EXPECT_LE(milestone.description.size(), 150u);
      // Elapsed times count from the launch second; dates are given to the minute.
      if (milestone.met_seconds && milestone.date) {
        // A floating-point duration does not convert to an integer one by itself, hence the cast.
        // For the lunar flyby, 414600 s is 4 days 19:10:00, which added to 22:35:12 on 1 April
        // gives 17:45:12 on 6 April, 12 seconds from the listed 17:45:00.
        const auto from_met =
            m.launch_date + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::duration<double>(*milestone.met_seconds));
        EXPECT_LT(std::chrono::abs(from_met - *milestone.date), std::chrono::seconds{30});
      }
    }
  }
  // The counterpart of the check inside the loop: it fails when the catalogue holds fewer
  // milestones than the table.
  EXPECT_EQ(next, std::size(rows));
}

// Four crew members in total and four in the first mission together mean that no other mission has
// any.
TEST(BundledMissions, OnlyArtemisTwoHasCrew) {
  struct Row {
    const char* role;
    const char* agency;
    const char* nationality;
  };
  const Row rows[] = {{"Commander", "NASA", "United States"},
                      {"Pilot", "NASA", "United States"},
                      {"Mission Specialist 1", "NASA", "United States"},
                      {"Mission Specialist 2", "CSA", "Canada"}};
  std::size_t total = 0;
  for (const Mission& m : catalogue()) total += m.crew.size();
  EXPECT_EQ(total, 4u);
  // The first mission is artemis-2, as the order test establishes.
  const auto& crew = catalogue().front().crew;
  ASSERT_EQ(crew.size(), std::size(rows));
  for (std::size_t i = 0; i < crew.size(); ++i) {
    EXPECT_EQ(crew[i].role, rows[i].role);
    EXPECT_EQ(crew[i].agency, rows[i].agency);
    EXPECT_EQ(crew[i].nationality, rows[i].nationality);
    // Names are only required to be present; their text is not compared.
    EXPECT_FALSE(crew[i].name.empty());
    EXPECT_GE(crew[i].bio.size(), 100u);
    EXPECT_FALSE(crew[i].image_url);
  }
}

// The comparison is byte for byte, so a change of spacing, key order or number form in the JSON
// fails even if the records stay equal. The writer ends without a line feed while the embedded
// text has one, so it is added.
TEST(BundledMissions, TextIsTheWritersIndentedForm) {
  // Every key present, in order, indented by two spaces: writing the records
  // again gives back the very text that was embedded.
  EXPECT_EQ(models::write_catalogue(catalogue(), 2) + "\n", bundled_missions_json());
}

TEST(BundledMissions, ArtemisTwoWritesTheApproachBodyOnlyOnTheFlyby) {
  // A default writer puts no blanks between tokens, unlike the indented catalogue, so the
  // fragments searched for below have none either.
  json::Writer writer;
  models::write_mission(writer, catalogue().front());
  const std::string& text = writer.text();
  const auto first = text.find("\"horizons_approach_naif\"");
  ASSERT_NE(first, std::string::npos);
  // A second search from just past the first hit finds nothing: milestones without an approach
  // body leave the key out instead of writing null.
  EXPECT_EQ(text.find("\"horizons_approach_naif\"", first + 1), std::string::npos);
  EXPECT_NE(text.find(R"("notify":true,"horizons_approach_naif":301})"), std::string::npos);
  // The raw string needs its own delimiter because the milestone's name ends in a parenthesis
  // followed by a quote, which would close a plain one early.
  const auto flyby = text.find(R"x("name":"Lunar Flyby (Closest Approach)")x");
  const auto return_coast = text.find(R"("name":"Return Coast")");
  // The key's only occurrence lies after the flyby's name and before that of the milestone that
  // follows, so it belongs to the flyby.
  EXPECT_LT(flyby, first);
  EXPECT_LT(first, return_coast);
}

// The position counts from 1 and points at the offending value: in [{"id": 1}] the digit is the
// ninth character.
TEST(BundledMissions, InvalidTextIsRefusedWithTheReadersError) {
  const auto missions = read_bundled_missions(R"([{"id": 1}])");
  ASSERT_FALSE(missions);
  EXPECT_EQ(missions.error().text, "Mission field \"id\": expected a string, found a number at line 1 column 9");
}

}  // namespace
}  // namespace zenvara_core::missions_config
