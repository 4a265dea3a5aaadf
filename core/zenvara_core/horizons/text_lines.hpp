#pragma once
// Walking the lines of the plain-text output of Horizons.

#include <cstring>
#include <string_view>

namespace zenvara_core::horizons {

/// Walks the lines of a text without copying. A line ends at "\n" or "\r\n"
/// (not part of the line); a last piece without a line end is a line too,
/// and a text that ends with a line end has no empty line after it.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  /// The next line, or false at the end of the text.
  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const char* start = text_.data() + pos_;
    const auto* newline = static_cast<const char*>(std::memchr(start, '\n', text_.size() - pos_));
    if (newline == nullptr) {
      line = text_.substr(pos_);
      pos_ = text_.size();
      return true;
    }
    std::size_t length = static_cast<std::size_t>(newline - start);
    pos_ += length + 1;
    if (length > 0 && start[length - 1] == '\r') --length;
    line = std::string_view(start, length);
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace zenvara_core::horizons
