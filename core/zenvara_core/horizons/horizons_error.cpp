/*
 * Builds the three kinds of error and their display text. An Http error keeps the client's error
 * and leaves its own text empty; the others do the reverse, and display relies on text() to pick
 * the right one.
 */
#include "zenvara_core/horizons/horizons_error.hpp"

#include <utility>

namespace zenvara_core::horizons {

HorizonsError HorizonsError::http(http::Error error) {
  return HorizonsError(Kind::Http, {}, std::move(error));
}

HorizonsError HorizonsError::parse(std::string text) {
  return HorizonsError(Kind::Parse, std::move(text), std::nullopt);
}

HorizonsError HorizonsError::api(std::string text) {
  return HorizonsError(Kind::Api, std::move(text), std::nullopt);
}

std::string HorizonsError::display() const {
  switch (kind_) {
    case Kind::Http: return fmt::format("HTTP request failed: {}", text());
    case Kind::Parse: return fmt::format("Failed to parse Horizons response: {}", text());
    // Falls to the return below, so the function ends in a return.
    case Kind::Api: break;
  }
  return fmt::format("Horizons API returned an error: {}", text());
}

}  // namespace zenvara_core::horizons
