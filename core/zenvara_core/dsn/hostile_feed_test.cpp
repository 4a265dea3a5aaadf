// Feed documents built to hurt: what each is refused with, and how much
// memory the parse may take before it is.
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "test_support/allocation_meter.hpp"
#include "zenvara_core/dsn/feed_parser.hpp"

namespace zenvara_core::dsn {
namespace {

using testing::AllocationMeter;

// The size is known beforehand, so one reservation covers the whole text.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// Ten nested entities of ten references each: a 1 GB name from a document
// under 2 KB, used as a station's display name and then by every dish.
std::string entity_expansion_feed() {
  std::string text = "<!DOCTYPE dsn [<!ENTITY e0 'xxxxxxxxxx'>";
  // e0 is 10 bytes long and each later entity refers ten times to the one before, so e1 expands to
  // 100 bytes and e8, the one used below, to 1,000,000,000.
  for (int i = 1; i < 10; ++i) text += fmt::format("<!ENTITY e{} '{}'>", i, repeat(fmt::format("&e{};", i - 1), 10));
  text += "]>\n<dsn><station name='gdscc' friendlyName='&e8;'/>";
  return text + repeat("<dish name='D'></dish>", 200) + "</dsn>";
}

// The exact spelling counts, because the expected messages name columns. With "gdscc" and "G" the
// tag is 40 characters long; after the 5 of the root tag, the next element starts at column 46.
std::string station(std::string_view code, std::string_view name) {
  return fmt::format("<station name='{}' friendlyName='{}'/>", code, name);
}

std::string feed(std::string_view body) { return "<dsn>" + std::string(body) + "</dsn>"; }

TEST(HostileFeed, RefusedWithTheirReasonAndBoundedMemory) {
  // 256 bytes is the longest attribute text kept, so this name must pass and the next one, a byte
  // longer, must not.
  const std::string name_256(256, 'n');
  const std::string name_257(257, 'n');
  // Copied into the entries of 2,500 dishes, this name would take 100 MB, so staying under that
  // case's limit shows that it is refused before any dish is read.
  const std::string name_40k(40'000, 'n');
  struct Case {
    const char* what;
    std::string document;
    const char* error;  // null: it reads
    // Highest allocation peak allowed during the parse. The largest, 32 MB, is for 16 stations ×
    // 64 dishes × 16 targets = 16,384 entries, or 2 KB for each, of which dish, station and
    // display name take 768 bytes.
    std::size_t peak_limit_bytes;
  };
  // The columns show when each bound is checked. A document type is refused right after its name,
  // before its entities are read. Stations, targets and signals are refused at the start of the
  // one too many: 5 + 16 × 36 characters come before the 17th station, hence column 582. Dishes
  // are counted at their end tag: 45 + 64 × 22 + 15 = 1468 characters come before that of the
  // 65th, hence column 1469.
  const Case cases[] = {
      {"internal entity used as a display name", entity_expansion_feed(),
       "XML parse error: document type declarations are not accepted (line 1, column 15)", 64 * 1024},
      {"entity in an attribute",
       "<?xml version='1.0'?>\n<!DOCTYPE dsn [<!ENTITY n 'DSS14'>]><dsn><dish name='&n;'></dish></dsn>",
       "XML parse error: document type declarations are not accepted (line 2, column 15)", 64 * 1024},
      {"external entity", "<!DOCTYPE dsn [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><dsn>&x;</dsn>",
       "XML parse error: document type declarations are not accepted (line 1, column 15)", 64 * 1024},
      {"error page with a document type", "<!DOCTYPE html><html><body>503</body></html>",
       "XML parse error: document type declarations are not accepted (line 1, column 15)", 64 * 1024},
      {"40 KB display name shared by 2,500 dishes",
       feed(station("gdscc", name_40k) + repeat("<dish name='DSS14'></dish>", 2'500)),
       "XML parse error: station attribute \"friendlyName\" is longer than 256 bytes (line 1, column 6)",
       256 * 1024},
      {"station code of 257 bytes", feed(station(name_257, "G")),
       "XML parse error: station attribute \"name\" is longer than 256 bytes (line 1, column 6)", 64 * 1024},
      {"dish name of 257 bytes", feed(station("gdscc", "G") + "<dish name='" + name_257 + "'></dish>"),
       "XML parse error: dish attribute \"name\" is longer than 256 bytes (line 1, column 46)", 64 * 1024},
      {"target name of 257 bytes",
       feed(station("gdscc", "G") + "<dish name='D'><target name='" + name_257 + "'/></dish>"),
       "XML parse error: target attribute \"name\" is longer than 256 bytes (line 1, column 61)", 64 * 1024},
      {"band of 257 bytes",
       feed(station("gdscc", "G") + "<dish name='D'><downSignal active='true' band='" + name_257 + "'/></dish>"),
       "XML parse error: downSignal attribute \"band\" is longer than 256 bytes (line 1, column 61)", 64 * 1024},
      {"names of exactly 256 bytes",
       feed(station(name_256, name_256) + "<dish name='" + name_256 + "'><target name='" + name_256 +
            "'/><upSignal active='true' spacecraft='" + name_256 + "' band='" + name_256 + "'/></dish>"),
       nullptr, 64 * 1024},
      {"65 dishes in one station", feed(station("gdscc", "G") + repeat("<dish name='D'></dish>", 65)),
       "XML parse error: more than 64 dishes in one station (line 1, column 1469)", 256 * 1024},
      {"64 dishes in one station", feed(station("gdscc", "G") + repeat("<dish name='D'></dish>", 64)), nullptr,
       256 * 1024},
      {"17 stations", feed(repeat(station("s", "S"), 17)), "XML parse error: more than 16 stations (line 1, column 582)",
       64 * 1024},
      {"17 targets in one dish",
       feed(station("gdscc", "G") + "<dish name='D'>" + repeat("<target name='T'/>", 17) + "</dish>"),
       "XML parse error: more than 16 targets in one dish (line 1, column 349)", 64 * 1024},
      {"33 active downlinks in one dish",
       feed(station("gdscc", "G") + "<dish name='D'>" + repeat("<downSignal active='true'/>", 33) + "</dish>"),
       "XML parse error: more than 32 active downlink signals in one dish (line 1, column 925)", 64 * 1024},
      // Every bound reached at once with the longest names: what a feed
      // within the limits can cost at most.
      {"every bound at once",
       feed(repeat(station(name_256, name_256) +
                       repeat("<dish name='" + name_256 + "'>" + repeat("<target name='T'/>", 16) + "</dish>", 64),
                   16)),
       nullptr, 32 * 1024 * 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The documents are already built, so only the parse is measured. The peak is read straight
    // afterwards, before the assertions can allocate anything themselves.
    AllocationMeter meter;
    const auto parsed = parse_dsn_xml(c.document);
    const std::size_t peak = meter.peak_bytes();
    if (c.error) {
      // A fatal failure here ends the whole test, so the cases after it do not run.
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error().kind(), DsnError::Kind::Parse);
      EXPECT_EQ(parsed.error().text(), c.error);
    } else {
      EXPECT_TRUE(parsed) << parsed.error().display();
    }
    // The peak is judged only where the meter measures; the outcome and the message are checked
    // either way.
    if (AllocationMeter::kMeasures) {
      EXPECT_LE(peak, c.peak_limit_bytes);
    }
  }
}

TEST(HostileFeed, WellFormedPageWithoutADocumentTypeHasNoStations) {
  // Unknown elements are passed over and the heading is no integer, so such a page parses as a
  // snapshot without stations. Success alone therefore does not tell a caller that a feed arrived.
  const auto status = parse_dsn_xml("<?xml version='1.0'?><html><body><h1>503 Service Unavailable</h1></body></html>");
  ASSERT_TRUE(status) << status.error().display();
  EXPECT_TRUE(status->stations.empty());
}

}  // namespace
}  // namespace zenvara_core::dsn
