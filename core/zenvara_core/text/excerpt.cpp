/*
 * Shortens text for display, either plain or quoted with JSON-style escapes. A value within the
 * limit is kept whole; a longer one is cut, marked with kEllipsis and followed by the number of
 * bytes left out.
 */
#include "zenvara_core/text/excerpt.hpp"

#include "zenvara_core/text/utf8.hpp"

namespace zenvara_core::text {

std::string bytes_more(std::size_t left_out) { return " (" + std::to_string(left_out) + " bytes more)"; }

void append_quoted(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          // Bytes from 0x80 up are copied as they are, which keeps UTF-8 sequences whole.
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

std::string quoted_excerpt(std::string_view value, std::size_t max_bytes) {
  if (value.size() <= max_bytes) {
    std::string out;
    append_quoted(out, value);
    return out;
  }
  // The limit counts bytes before escaping, so the result can be longer: a newline takes one byte
  // here but two in the output.
  const std::size_t cut = text::utf8_cut(value, max_bytes);
  std::string out;
  append_quoted(out, value.substr(0, cut));
  // append_quoted ends with the closing quote, so this puts the ellipsis just inside it.
  out.insert(out.size() - 1, kEllipsis);
  out += bytes_more(value.size() - cut);
  return out;
}

std::string excerpt(std::string_view value, std::size_t max_bytes) {
  if (value.size() <= max_bytes) return std::string(value);
  const std::size_t cut = utf8_cut(value, max_bytes);
  std::string out(value.substr(0, cut));
  out += kEllipsis;
  out += bytes_more(value.size() - cut);
  return out;
}

}  // namespace zenvara_core::text
