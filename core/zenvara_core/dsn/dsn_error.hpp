#pragma once
// The one error of the DSN feed: the request failed, or the document could
// not be read.

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "zenvara_core/http/client.hpp"

namespace zenvara_core::dsn {

/// What went wrong while fetching or reading the DSN Now feed, with the text
/// users and logs see.
class DsnError {
 public:
  enum class Kind {
    Http,   // no response, time-out, or the body could not be read
    Parse,  // the document is too large or not well-formed XML
  };

  /// An HTTP client failure; the display text carries the client's own text.
  static DsnError http(http::Error error);
  /// A document that could not be read: the size-limit message or
  /// "XML parse error: " and the reader's text.
  static DsnError parse(std::string message);

  Kind kind() const { return kind_; }
  /// The payload: the HTTP client's error text for `Http`, the message for `Parse`.
  const std::string& text() const { return kind_ == Kind::Http ? http_->text : message_; }
  /// The HTTP client's error; set for `Http` only.
  const std::optional<http::Error>& http_error() const { return http_; }

  /// "HTTP request failed: …" or "Failed to parse DSN XML: …".
  std::string display() const;

  bool operator==(const DsnError& other) const { return kind_ == other.kind_ && text() == other.text(); }

 private:
  DsnError(Kind kind, std::string message, std::optional<http::Error> http)
      : kind_(kind), message_(std::move(message)), http_(std::move(http)) {}

  Kind kind_;
  std::string message_;
  std::optional<http::Error> http_;
};

/// The `Parse` message for a body above the size limit.
inline constexpr std::string_view kSizeLimitMessage = "DSN response exceeds size limit";

}  // namespace zenvara_core::dsn

/// Formats as the display text, so log lines can take the error directly.
template <>
struct fmt::formatter<zenvara_core::dsn::DsnError> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(const zenvara_core::dsn::DsnError& error, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(error.display(), ctx);
  }
};
