#pragma once
// Line and white-space helpers for the plain-text output of Horizons.

#include <cstring>
#include <string_view>

namespace zenvara_core::horizons {

/// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr std::string_view trim_start(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && is_space(text[begin])) ++begin;
  return text.substr(begin);
}

constexpr std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && is_space(text[end - 1])) --end;
  return text.substr(0, end);
}

constexpr std::string_view trim(std::string_view text) { return trim_start(trim_end(text)); }

constexpr bool is_blank(std::string_view text) { return trim_end(text).empty(); }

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
