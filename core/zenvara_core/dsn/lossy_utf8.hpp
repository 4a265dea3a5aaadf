#pragma once
// Turning feed bytes into UTF-8 text without failing on bad bytes.

#include <string>

namespace zenvara_core::dsn {

/// Returns `bytes` as valid UTF-8: every maximal ill-formed subsequence (the
/// longest prefix of a well-formed sequence, or else one byte) becomes one
/// U+FFFD. Valid input comes back unchanged without a copy.
std::string replace_invalid_utf8(std::string bytes);

}  // namespace zenvara_core::dsn
