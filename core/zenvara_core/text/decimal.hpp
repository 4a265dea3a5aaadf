#pragma once
// Decimal numbers as the outside services write them: an optional sign,
// digits with an optional point, an optional exponent with E or e; or inf,
// infinity or nan in any letter case. A value beyond the range of the type
// is not an error: it becomes infinite when too large and zero when too
// small, with its sign.

#include <charconv>
#include <concepts>
#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>

namespace zenvara_core::text {

template <typename T>
struct DecimalPrefix {
  T value;
  std::size_t length;  // characters read
};

/// The number at the start of `text`, read as far as it goes; the caller
/// judges what follows. Nothing when `text` does not start with a number.
std::optional<DecimalPrefix<double>> read_decimal_prefix(std::string_view text);
std::optional<DecimalPrefix<float>> read_decimal_prefix_f32(std::string_view text);

/// All of `text` as one number: nothing before or after it, not even white
/// space.
std::optional<double> read_decimal(std::string_view text);
std::optional<float> read_decimal_f32(std::string_view text);

/// All of `text` as one integer of type `T`: digits, after a minus for a
/// signed type; nothing else, and nothing beyond the range of `T`.
template <std::integral T>
std::optional<T> read_integer(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

/// Why `read_fixed_digits` read no number.
enum class FixedDigitsError {
  too_short,    // `text` ends before the digits do
  not_a_digit,  // a character where a digit must be is not one
};

/// The value of exactly `count` decimal digits (at most 9) at the start of
/// `text`, as fixed-width fields such as dates write them; what follows is
/// the caller's. A character that is not a digit counts before a short text.
std::expected<unsigned, FixedDigitsError> read_fixed_digits(std::string_view text, std::size_t count);

}  // namespace zenvara_core::text
