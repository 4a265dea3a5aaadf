#pragma once
// Reading the DSN Now feed document into a snapshot.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "zenvara_core/dsn/dsn_error.hpp"
#include "zenvara_core/models/dsn_status.hpp"

namespace zenvara_core::dsn {

/// Largest feed body accepted; a body of exactly this size is read.
inline constexpr std::uint64_t kSizeLimitBytes = 1'048'576;

/// Only integer texts above this many milliseconds since 1970 are taken as
/// the snapshot time.
inline constexpr std::int64_t kSnapshotTimeThresholdMs = 1'000'000'000'000;

/// Bounds on what one document may make the parser keep. The real feed has
/// three stations of up to ten dishes, a few targets and signals per dish and
/// names of a few dozen bytes; a document beyond any bound is refused whole.
inline constexpr std::size_t kMaxAttributeBytes = 256;  // each kept attribute text
inline constexpr std::size_t kMaxStations = 16;
inline constexpr std::size_t kMaxDishesPerStation = 64;
inline constexpr std::size_t kMaxTargetsPerDish = 16;
inline constexpr std::size_t kMaxSignalsPerDish = 32;  // active uplinks, and active downlinks

/// Reads a feed document (UTF-8 text) in one forward pass of XML events.
/// Stations come in document order, each with the dish entries that ended
/// while it was open; entries' time stamps come from the clock, the
/// snapshot's from the document when it carries one. Any XML error fails the
/// whole parse with `Parse` "XML parse error: …" and no partial result, and
/// so does a document type declaration (the feed has none, and its entities
/// are what makes small documents expand) or a document beyond the bounds above.
std::expected<models::DsnStatus, DsnError> parse_dsn_xml(std::string_view text);

/// What the client does with a response body: refuses one above
/// `kSizeLimitBytes`, replaces invalid UTF-8 by U+FFFD, then parses.
std::expected<models::DsnStatus, DsnError> parse_dsn_body(std::string_view body);

namespace detail {
/// `parse_dsn_xml`, handing the text to the XML reader `chunk_bytes` at a time.
std::expected<models::DsnStatus, DsnError> parse_dsn_xml_in_chunks(std::string_view text, std::size_t chunk_bytes);
}  // namespace detail

}  // namespace zenvara_core::dsn
