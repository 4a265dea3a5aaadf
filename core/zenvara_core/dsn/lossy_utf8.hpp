#pragma once
// Turning feed bytes into UTF-8 text without failing on bad bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace zenvara_core::dsn {

/// Offset of the first byte that is not part of well-formed UTF-8, or
/// `std::string_view::npos` when all of `bytes` is valid.
std::size_t find_invalid_utf8(std::string_view bytes);

/// `bytes` as valid UTF-8: every maximal ill-formed subsequence (the longest
/// prefix of a well-formed sequence, or else one byte) becomes one U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace zenvara_core::dsn
