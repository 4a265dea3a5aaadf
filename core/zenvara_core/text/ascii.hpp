#pragma once
// ASCII white space and letter case. Protocol texts (HTTP headers, log
// filters, URL schemes, Horizons tables) are ASCII by definition, so none of
// this looks at the locale, and bytes above 0x7F are never changed.

#include <algorithm>
#include <string>
#include <string_view>

namespace zenvara_core::text {

/// What C's isspace accepts in the "C" locale: space, tab, line feed,
/// vertical tab, form feed, carriage return.
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";
/// The white space of JSON, and of XML.
inline constexpr std::string_view kJsonSpace = " \t\n\r";
/// Space and tab: the white space inside an HTTP header line, a log filter
/// or a content-security policy.
inline constexpr std::string_view kSpaceTab = " \t";

constexpr bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/// `text` without the ASCII white space at its start, end, or both.
constexpr std::string_view trim_start(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && is_ascii_space(text[begin])) ++begin;
  return text.substr(begin);
}
constexpr std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && is_ascii_space(text[end - 1])) --end;
  return text.substr(0, end);
}
constexpr std::string_view trim(std::string_view text) { return trim_start(trim_end(text)); }

/// Whether `text` holds nothing but ASCII white space.
constexpr bool is_blank(std::string_view text) { return trim_end(text).empty(); }

/// The same with the white space named by `spaces`, such as `kSpaceTab`.
constexpr std::string_view trim_start(std::string_view text, std::string_view spaces) {
  const auto first = text.find_first_not_of(spaces);
  return first == std::string_view::npos ? text.substr(text.size()) : text.substr(first);
}
constexpr std::string_view trim_end(std::string_view text, std::string_view spaces) {
  const auto last = text.find_last_not_of(spaces);
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}
constexpr std::string_view trim(std::string_view text, std::string_view spaces) {
  return trim_start(trim_end(text, spaces), spaces);
}

constexpr char to_ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char to_ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), to_ascii_lower);
  return out;
}
inline std::string ascii_upper(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), to_ascii_upper);
  return out;
}

/// Equal but for the case of ASCII letters.
constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, {}, to_ascii_lower, to_ascii_lower);
}
constexpr bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}
constexpr bool contains_ignoring_case(std::string_view text, std::string_view word) {
  return !std::ranges::search(text, word, {}, to_ascii_lower, to_ascii_lower).empty() || word.empty();
}

}  // namespace zenvara_core::text
