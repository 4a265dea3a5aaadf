/*
 * Each factory fills the one payload its kind uses, and display() prefixes it.
 */
#include "zenvara_core/dsn/dsn_error.hpp"

#include <utility>

namespace zenvara_core::dsn {

// text() dereferences http_ for this kind, so it must hold a value.
DsnError DsnError::http(http::Error error) { return DsnError(Kind::Http, {}, std::move(error)); }

DsnError DsnError::parse(std::string message) { return DsnError(Kind::Parse, std::move(message), std::nullopt); }

std::string DsnError::display() const {
  if (kind_ == Kind::Http) return fmt::format("HTTP request failed: {}", text());
  return fmt::format("Failed to parse DSN XML: {}", text());
}

}  // namespace zenvara_core::dsn
