#pragma once
// The text of one JSON value as a type of its own. Only the writer makes one
// from what it wrote, and outside text becomes one only through a checked
// read, so whoever is handed a `Text` (an event's payload, say) knows it is
// JSON without reading it again.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "zenvara_core/json/read_error.hpp"

namespace zenvara_core::json {

class Text {
 public:
  /// `text` when it holds exactly one JSON value, in UTF-8; otherwise why not.
  static std::expected<Text, ReadError> checked(std::string_view text);

  const std::string& str() const { return text_; }
  std::string take() && { return std::move(text_); }

 private:
  friend class Writer;
  explicit Text(std::string text) : text_(std::move(text)) {}

  std::string text_;
};

}  // namespace zenvara_core::json
