#pragma once
// Well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF. Everything that reads outside text checks it here.

#include <cstddef>
#include <string>
#include <string_view>

namespace zenvara_core::text {

/// Length of the well-formed UTF-8 sequence that starts `text`, or 0 when
/// `text` is empty or does not start with one.
std::size_t utf8_sequence_length(std::string_view text);

/// The code point of one well-formed sequence (as measured by
/// `utf8_sequence_length`).
char32_t decode_utf8(std::string_view sequence);

/// Whether all of `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

/// Offset of the first byte that is not part of well-formed UTF-8, or
/// `std::string_view::npos` when all of `bytes` is valid.
std::size_t find_invalid_utf8(std::string_view bytes);

/// `bytes` as valid UTF-8: every maximal ill-formed subsequence (the longest
/// prefix of a well-formed sequence, or else one byte) becomes one U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

/// The largest offset at most `max_bytes` that does not fall inside a
/// character of `text`: where a text can be cut without splitting one.
std::size_t utf8_cut(std::string_view text, std::size_t max_bytes);

/// How many characters the bytes of `text` hold: every byte but UTF-8
/// continuation bytes counts.
std::size_t utf8_characters(std::string_view text);

/// Length of the Unicode white space character (White_Space: ASCII spaces
/// and controls 9 to 13, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028,
/// U+2029, U+202F, U+205F, U+3000) that begins `text`, or 0.
std::size_t unicode_space_length(std::string_view text);

/// `text` without the Unicode white space at either end.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace zenvara_core::text
