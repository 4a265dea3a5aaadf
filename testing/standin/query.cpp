/*
 * Splits a query string at & and =, and only then decodes each key and value. Because of that
 * order, an escaped %26 or %3D stays part of its text instead of splitting it. Repeated keys are
 * all kept, and a lookup returns the first.
 */
#include "standin/query.hpp"

namespace standin {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      // Steps over the two digits just used, so decoded text is not decoded again: %2541 becomes
      // %41, not A.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

QueryParams decode_query(std::string_view query) {
  QueryParams params;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (piece.empty()) continue;
    // Only the first = separates, so a=b=c has the key a and the value b=c.
    const auto eq = piece.find('=');
    if (eq == std::string_view::npos) {
      params.emplace_back(decode_component(piece), std::string{});
    } else {
      params.emplace_back(decode_component(piece.substr(0, eq)), decode_component(piece.substr(eq + 1)));
    }
  }
  return params;
}

std::optional<std::string> query_param(const QueryParams& params, std::string_view key) {
  for (const auto& [k, v] : params) {
    if (k == key) return v;
  }
  return std::nullopt;
}

}  // namespace standin
