/*
 * Checks the path from answer body to samples, first the JSON envelope and then the figures added
 * to a parsed table. Envelope cases are short literals; the rest reads stored answers through
 * read_testdata. Expected distances and accelerations are recomputed from the samples' own fields,
 * so they test the derivation and not the parsing of the table.
 */
#include "zenvara_core/horizons/response.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "test_support/testdata.hpp"

namespace zenvara_core::horizons {
namespace {

using test_support::read_testdata;

TEST(HorizonsResponse, EnvelopeChecks) {
  const struct {
    std::string_view body;
    std::string_view result_or_display;
  } cases[] = {
      {R"({"result":"text"})", "text"},
      {R"({"signature":{"source":"NASA/JPL Horizons API","version":"1.2"},"result":"text","n":[1,null,true]})", "text"},
      {R"({"message":"Cannot read STEP_SIZE"})", "Horizons API returned an error: Cannot read STEP_SIZE"},
      {R"({"result":"text","message":"overloaded"})", "Horizons API returned an error: overloaded"},
      {R"({"result":"text","message":null})", "text"},
      {R"({"result":null})", "Failed to parse Horizons response: No 'result' field in response"},
      {R"({})", "Failed to parse Horizons response: No 'result' field in response"},
      {R"({"result":5})",
       "Failed to parse Horizons response: JSON parse error: invalid type for 'result': expected a string or null, "
       "found a number"},
      {R"({"result":"text","message":["x"]})",
       "Failed to parse Horizons response: JSON parse error: invalid type for 'message': expected a string or null, "
       "found an array"},
      {R"({"result":"a","result":"b"})",
       "Failed to parse Horizons response: JSON parse error: duplicate key 'result'"},
      {R"(["result"])", "Failed to parse Horizons response: JSON parse error: expected an object, found an array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const auto result = result_from_response(c.body);
    // Text and error display share one column, so the "Horizons API" or "Failed to parse" prefix
    // also shows which kind of error came back.
    EXPECT_EQ(result ? *result : result.error().display(), c.result_or_display);
  }
}

// An HTML page, an empty body, a cut-off object and a bad literal under a key that is otherwise
// ignored. The last one shows that the whole document must be valid, not just the keys in use.
TEST(HorizonsResponse, NotJsonIsAParseError) {
  for (const std::string_view body :
       {std::string_view("<html><body>502 Bad Gateway</body></html>"), std::string_view(""),
        std::string_view(R"({"result":"text")"), std::string_view(R"({"result":"text","other":tru})")}) {
    SCOPED_TRACE(body);
    const auto result = result_from_response(body);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), HorizonsError::Kind::Parse);
    EXPECT_TRUE(result.error().text().starts_with("JSON parse error: ")) << result.error().text();
    // The wording after the prefix belongs to simdjson, so the test asks merely that there is
    // some.
    EXPECT_GT(result.error().text().size(), std::string_view("JSON parse error: ").size());
  }
}

TEST(HorizonsResponse, RealEnvelopeGivesItsResultText) {
  const auto result = result_from_response(read_testdata("horizons", "voyager1_objdata_envelope.json"));
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(*result, read_testdata("horizons", "voyager1_objdata_envelope.result.txt"));
}

TEST(TrajectoryFromResult, EarthCentredQueriesGetTheirDistance) {
  const std::string text = read_testdata("horizons", "derived/artemis1_geo_1h_vec2.txt");
  // Both spellings contain "399", which is what trajectory_from_result looks for.
  for (const std::string_view center : {"500@399", "399"}) {
    const auto points = trajectory_from_result(text, "artemis-1", center);
    ASSERT_TRUE(points) << points.error().display();
    for (const auto& point : *points) {
      ASSERT_DOUBLE_EQ(point.distance_earth_km, std::sqrt(point.x * point.x + point.y * point.y + point.z * point.z));
    }
    // The first row's coordinates written out, about 6554.4 km from the centre, tie the check to
    // the file's contents and not just to the parsed fields.
    EXPECT_EQ(points->front().distance_earth_km, std::hypot(-5.198924852916022E+03, 2.006446807794537E+02, 3.986333120645827E+03));
  }
}

TEST(TrajectoryFromResult, SunCentredQueriesKeepZeroDistanceAndGetAcceleration) {
  const auto points =
      trajectory_from_result(read_testdata("horizons", "derived/earth_helio_1h_vec2.txt"), "earth", "500@10");
  ASSERT_TRUE(points) << points.error().display();
  ASSERT_EQ(points->size(), 25u);
  // The first sample has no predecessor to take a difference from.
  EXPECT_FALSE(points->front().acceleration_km_s2);
  for (std::size_t i = 1; i < points->size(); ++i) {
    EXPECT_EQ((*points)[i].distance_earth_km, 0.0);
    ASSERT_TRUE((*points)[i].acceleration_km_s2);
    // The rows are one hour apart, hence the division by 3600 s.
    EXPECT_DOUBLE_EQ(*(*points)[i].acceleration_km_s2, ((*points)[i].speed_km_s - (*points)[i - 1].speed_km_s) / 3600.0);
  }
}

}  // namespace
}  // namespace zenvara_core::horizons
