#include "zenvara_core/text/decimal.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zenvara_core::text {
namespace {

// Decimal exponent of the leading significant digit of an unsigned number
// text that the number reader found out of range: above zero it was too
// large, otherwise too small.
std::int64_t leading_exponent(std::string_view text) {
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  std::int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    // Far beyond any range; the bound only keeps the sum from overflowing.
    for (const char c : digits) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
    if (negative) exponent = -exponent;
  }
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  std::int64_t magnitude = 0;
  if (first != std::string_view::npos) {
    magnitude = first < point ? static_cast<std::int64_t>(point - first) - 1
                              : -static_cast<std::int64_t>(first - point);
  }
  return magnitude + exponent;
}

template <typename T>
std::optional<DecimalPrefix<T>> read_prefix(std::string_view text) {
  bool negative = false;
  std::size_t sign_length = 0;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    sign_length = 1;
  }
  const std::string_view body = text.substr(sign_length);
  // from_chars takes a minus of its own; a second sign is not a number.
  if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  const auto length = static_cast<std::size_t>(end - body.data());
  if (ec == std::errc::result_out_of_range) {
    value = leading_exponent(body.substr(0, length)) > 0 ? std::numeric_limits<T>::infinity() : T{0};
  } else if (ec != std::errc{}) {
    return std::nullopt;
  }
  // from_chars also reads "nan(chars)"; only the bare word is a number here.
  if (std::isnan(value) && length != 3) return std::nullopt;
  return DecimalPrefix<T>{negative ? -value : value, sign_length + length};
}

template <typename T>
std::optional<T> read_whole(std::string_view text) {
  const auto number = read_prefix<T>(text);
  if (!number || number->length != text.size()) return std::nullopt;
  return number->value;
}

}  // namespace

std::optional<DecimalPrefix<double>> read_decimal_prefix(std::string_view text) { return read_prefix<double>(text); }
std::optional<DecimalPrefix<float>> read_decimal_prefix_f32(std::string_view text) { return read_prefix<float>(text); }
std::optional<double> read_decimal(std::string_view text) { return read_whole<double>(text); }
std::optional<float> read_decimal_f32(std::string_view text) { return read_whole<float>(text); }

std::expected<unsigned, FixedDigitsError> read_fixed_digits(std::string_view text, std::size_t count) {
  unsigned value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= text.size()) return std::unexpected(FixedDigitsError::too_short);
    const char c = text[i];
    if (c < '0' || c > '9') return std::unexpected(FixedDigitsError::not_a_digit);
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

}  // namespace zenvara_core::text
