#pragma once
// Outside text quoted in messages: escaped as a JSON string, and cut at a
// character boundary when it is long, with a note of how much was left out.

#include <cstddef>
#include <string>
#include <string_view>

namespace zenvara_core::text {

/// What a cut text ends in.
inline constexpr std::string_view kEllipsis = "\u2026";

/// " (N bytes more)": how much of a text a cut left out.
std::string bytes_more(std::size_t left_out);

/// Appends `value` as a quoted JSON string (escapes quote, backslash and
/// control characters; other UTF-8 passes through unchanged).
void append_quoted(std::string& out, std::string_view value);

/// `value` itself when it has at most `max_bytes` bytes; else its first
/// `max_bytes` at most (at a character boundary), then "… (N bytes more)".
std::string excerpt(std::string_view value, std::size_t max_bytes);

/// `value` quoted as by `append_quoted`, cut to at most `max_bytes` bytes of
/// it (at a character boundary) for messages that quote outside text; a cut
/// text ends in "…" inside the quotes and " (N bytes more)" after them.
std::string quoted_excerpt(std::string_view value, std::size_t max_bytes = 200);

}  // namespace zenvara_core::text
