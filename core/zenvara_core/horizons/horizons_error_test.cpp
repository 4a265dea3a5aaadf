/*
 * Checks that each factory sets its kind and that display and the fmt formatter give the same
 * prefixed text.
 */
#include "zenvara_core/horizons/horizons_error.hpp"

#include <gtest/gtest.h>

namespace zenvara_core::horizons {
namespace {

TEST(HorizonsError, DisplayTextsOfTheThreeKinds) {
  // This text must come through unchanged behind the prefix, since an Http error has no text of
  // its own.
  const http::Error timeout{http::ErrorKind::timeout, "operation timed out after 30000 ms", std::nullopt};
  const struct {
    HorizonsError error;
    HorizonsError::Kind kind;
    std::string_view display;
  } cases[] = {
      {HorizonsError::http(timeout), HorizonsError::Kind::Http, "HTTP request failed: operation timed out after 30000 ms"},
      {HorizonsError::parse("Missing $$SOE marker"), HorizonsError::Kind::Parse,
       "Failed to parse Horizons response: Missing $$SOE marker"},
      {HorizonsError::api("No ephemeris for target"), HorizonsError::Kind::Api,
       "Horizons API returned an error: No ephemeris for target"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(fmt::format("{}", c.error), c.display);
  }
  EXPECT_EQ(cases[0].error.http_error()->kind, http::ErrorKind::timeout);
  // Parse and Api errors carry no HTTP error, so callers must test the optional before reading it.
  EXPECT_FALSE(cases[1].error.http_error());
}

}  // namespace
}  // namespace zenvara_core::horizons
