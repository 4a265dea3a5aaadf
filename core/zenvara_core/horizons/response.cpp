/*
 * Turns the body of a Horizons answer into trajectory samples in two stages. The first reads the
 * JSON envelope and yields either the result text or an error; the second parses the vector table
 * in that text and adds the derived figures. Failures travel as values, so a caller runs the
 * second stage on the text of a successful first one.
 */
#include "zenvara_core/horizons/response.hpp"

#include <cmath>

#include <simdjson.h>

#include "zenvara_core/horizons/vector_table.hpp"

namespace zenvara_core::horizons {
namespace {

std::string_view type_name(simdjson::dom::element_type type) {
  using simdjson::dom::element_type;
  switch (type) {
    case element_type::ARRAY: return "an array";
    case element_type::OBJECT: return "an object";
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE: return "a number";
    case element_type::STRING: return "a string";
    case element_type::BOOL: return "a boolean";
    case element_type::NULL_VALUE: return "null";
  }
  // Reached for an element type that has no case above.
  return "a value";
}

// Stores a string-or-null key; the error says what is wrong with it.
std::optional<std::string> read_optional_text(std::string_view key, simdjson::dom::element value,
                                              std::optional<std::string>& out, bool& seen) {
  // A null counts as seen too, so a null followed by a string under the same key is still a
  // duplicate.
  if (seen) return fmt::format("duplicate key '{}'", key);
  seen = true;
  if (value.is_null()) return std::nullopt;
  std::string_view text;
  if (value.get_string().get(text) != simdjson::SUCCESS) {
    return fmt::format("invalid type for '{}': expected a string or null, found {}", key, type_name(value.type()));
  }
  // The view points into the parser's memory, which is gone once parse_horizons_response returns,
  // so the text is copied.
  out = std::string(text);
  return std::nullopt;
}

}  // namespace

std::expected<HorizonsResponse, std::string> parse_horizons_response(std::string_view body) {
  simdjson::dom::parser parser;
  simdjson::dom::element document;
  if (const auto error = parser.parse(body.data(), body.size()).get(document); error != simdjson::SUCCESS) {
    return std::unexpected(std::string(simdjson::error_message(error)));
  }
  simdjson::dom::object object;
  if (document.get_object().get(object) != simdjson::SUCCESS) {
    return std::unexpected(fmt::format("expected an object, found {}", type_name(document.type())));
  }
  HorizonsResponse response;
  bool seen_result = false, seen_message = false;
  // Walking all fields is what reveals a repeated key; a lookup by name would stop at one match.
  for (const auto field : object) {
    std::optional<std::string> error;
    if (field.key == "result") {
      error = read_optional_text(field.key, field.value, response.result, seen_result);
    } else if (field.key == "message") {
      error = read_optional_text(field.key, field.value, response.message, seen_message);
    }
    if (error) return std::unexpected(std::move(*error));
  }
  return response;
}

std::expected<std::string, HorizonsError> result_from_response(std::string_view body) {
  auto response = parse_horizons_response(body);
  if (!response) return std::unexpected(HorizonsError::parse(fmt::format("JSON parse error: {}", response.error())));
  // Tested before the result, so a message wins over a usable result. An empty string is a message
  // as well; null is not.
  if (response->message) return std::unexpected(HorizonsError::api(std::move(*response->message)));
  if (!response->result) return std::unexpected(HorizonsError::parse("No 'result' field in response"));
  return std::move(*response->result);
}

std::expected<std::vector<TrajectoryPoint>, HorizonsError> trajectory_from_result(
    std::string_view result, std::string_view series_key, std::string_view center) {
  auto points = parse_horizons_vectors(result, series_key);
  if (!points) return points;
  if (center.find("399") != std::string_view::npos) {
    for (auto& point : *points) {
      point.distance_earth_km = std::sqrt(point.x * point.x + point.y * point.y + point.z * point.z);
    }
  }
  // Needs the speeds and timestamps the parser filled in, and the samples in table order.
  compute_acceleration(*points);
  return points;
}

}  // namespace zenvara_core::horizons
