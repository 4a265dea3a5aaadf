#pragma once
// The one error of the trajectory service: an HTTP failure, an answer that
// cannot be read, or an error reported by Horizons itself.

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "zenvara_core/http/client.hpp"

namespace zenvara_core::horizons {

/// The target of the module's log records.
inline constexpr const char* kLogTarget = "zenvara_core::horizons";

/// What went wrong with a Horizons request, with the text users and logs see.
class HorizonsError {
 public:
  enum class Kind {
    Http,   // connect, TLS, time-out or reading the body failed
    Parse,  // the answer could not be read
    Api,    // Horizons reported an error
  };

  /// An HTTP client failure; the display text carries the client's own text.
  static HorizonsError http(http::Error error);
  /// An answer that could not be read.
  static HorizonsError parse(std::string text);
  /// An error reported by Horizons (a `message` or an error line of the result).
  static HorizonsError api(std::string text);

  Kind kind() const { return kind_; }
  /// The payload: the reason for `Parse`, Horizons' text for `Api`, the HTTP
  /// client's error text for `Http`.
  const std::string& text() const { return kind_ == Kind::Http ? http_->text : text_; }
  /// The HTTP client's error; set for `Http` only.
  const std::optional<http::Error>& http_error() const { return http_; }

  /// "HTTP request failed: …", "Failed to parse Horizons response: …" or
  /// "Horizons API returned an error: …".
  std::string display() const;

  bool operator==(const HorizonsError& other) const {
    return kind_ == other.kind_ && text() == other.text();
  }

 private:
  HorizonsError(Kind kind, std::string text, std::optional<http::Error> http)
      : kind_(kind), text_(std::move(text)), http_(std::move(http)) {}

  Kind kind_;
  std::string text_;
  std::optional<http::Error> http_;
};

}  // namespace zenvara_core::horizons

/// Formats as the display text, so log lines can take the error directly.
template <>
struct fmt::formatter<zenvara_core::horizons::HorizonsError> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(const zenvara_core::horizons::HorizonsError& error, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(error.display(), ctx);
  }
};
