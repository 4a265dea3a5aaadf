/*
 * Reads Horizons calendar dates into instants and shifts them from TDB to UTC. A cursor walks the
 * fixed pattern, and its error is looked at once, after the last piece. Field ranges and the
 * calendar are checked next, and the conversion to an instant comes last. Callers strip the "TDB"
 * suffix beforehand, since leftover text is an error, and apply the offset afterwards.
 */
#include "zenvara_core/horizons/tdb_date.hpp"

#include <cstdint>

#include "zenvara_core/horizons/text_lines.hpp"
#include "zenvara_core/text/ascii.hpp"
#include "zenvara_core/text/decimal.hpp"

namespace zenvara_core::horizons {
namespace {

constexpr std::string_view kPrematureEnd = "premature end of input";
constexpr std::string_view kInvalid = "input contains invalid characters";
// For fields that make no real date, such as hour 24 or 30 February. A real date that the instants
// cannot hold gets time::kOutOfRangeText instead.
constexpr std::string_view kOutOfRange = "input is out of range";
constexpr std::string_view kTrailing = "trailing input";

// Puts three letters into one integer so that a month compares in one step: "jan" becomes
// 0x6A616E. The casts to unsigned char keep bytes above 0x7F from being sign-extended over the
// other letters.
constexpr std::uint32_t pack(char a, char b, char c) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c));
}

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// 1..12, or 0 when the three letters name no month.
unsigned month_number(const char* p) {
  static constexpr std::uint32_t kMonths[12] = {
      pack('j', 'a', 'n'), pack('f', 'e', 'b'), pack('m', 'a', 'r'), pack('a', 'p', 'r'),
      pack('m', 'a', 'y'), pack('j', 'u', 'n'), pack('j', 'u', 'l'), pack('a', 'u', 'g'),
      pack('s', 'e', 'p'), pack('o', 'c', 't'), pack('n', 'o', 'v'), pack('d', 'e', 'c')};
  const std::uint32_t key = pack(lower(p[0]), lower(p[1]), lower(p[2]));
  for (unsigned i = 0; i < 12; ++i) {
    if (kMonths[i] == key) return i + 1;
  }
  return 0;
}

// Reads the pattern piece by piece; the first failure sticks and the later
// steps do nothing.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // Exactly `count` digits.
  unsigned digits(std::size_t count) {
    if (!error_.empty()) return 0;
    const auto value = text::read_fixed_digits(text_.substr(pos_), count);
    if (!value) return fail(value.error() == text::FixedDigitsError::too_short ? kPrematureEnd : kInvalid);
    // The position moves only past text that matched, so it never exceeds the text's size; month()
    // relies on that when it subtracts.
    pos_ += count;
    return *value;
  }

  void literal(char expected) {
    if (!error_.empty()) return;
    if (pos_ >= text_.size()) {
      fail(kPrematureEnd);
    } else if (text_[pos_] != expected) {
      fail(kInvalid);
    } else {
      ++pos_;
    }
  }

  // 1..12 from an English three-letter name in any letter case.
  unsigned month() {
    if (!error_.empty()) return 0;
    // Too little text is reported before the letters are looked at, so "Ju" is a premature end and
    // not an invalid month.
    if (text_.size() - pos_ < 3) return fail(kPrematureEnd);
    const unsigned number = month_number(text_.data() + pos_);
    if (number == 0) return fail(kInvalid);
    pos_ += 3;
    return number;
  }

  // "%.f": nothing, or "." and at least one digit; digits past nanoseconds
  // are read and dropped.
  std::int64_t fraction_ns() {
    if (!error_.empty() || pos_ >= text_.size() || text_[pos_] != '.') return 0;
    ++pos_;
    const std::size_t start = pos_;
    std::int64_t value = 0;
    // Weight of the first digit in nanoseconds: ".816" gives 800,000,000 + 10,000,000 + 6,000,000.
    // After nine digits the integer division reaches 0, so longer fractions add nothing and cannot
    // overflow.
    std::int64_t scale = 100'000'000;
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      value += (text_[pos_] - '0') * scale;
      scale /= 10;
      ++pos_;
    }
    // A lone "." is an error: a premature end when the text stops there, invalid when something
    // other than a digit follows.
    if (pos_ == start) return fail(pos_ == text_.size() ? kPrematureEnd : kInvalid);
    return value;
  }

  // The first failure, or "trailing input" when text is left over.
  std::string_view error() const {
    if (error_.empty() && pos_ != text_.size()) return kTrailing;
    return error_;
  }

 private:
  static constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
  // Returns 0 so that a reading step can record its error and return in one statement.
  unsigned fail(std::string_view error) {
    error_ = error;
    return 0;
  }
  std::string_view text_;
  std::size_t pos_ = 0;
  std::string_view error_;
};

}  // namespace

std::expected<time::Instant, std::string_view> parse_calendar_date(std::string_view text) {
  Cursor cursor(text);
  const unsigned year = cursor.digits(4);
  cursor.literal('-');
  const unsigned month = cursor.month();
  cursor.literal('-');
  const unsigned day = cursor.digits(2);
  cursor.literal(' ');
  const unsigned hour = cursor.digits(2);
  cursor.literal(':');
  const unsigned minute = cursor.digits(2);
  cursor.literal(':');
  const unsigned second = cursor.digits(2);
  const std::int64_t fraction_ns = cursor.fraction_ns();
  // Must come before the values are used, because failed and skipped steps yield 0.
  if (const auto error = cursor.error(); !error.empty()) return std::unexpected(error);

  // Two digits can reach 99, so the ranges are checked here. Second 60 is refused, which leaves no
  // way to write a leap second.
  if (hour > 23 || minute > 59 || second > 59) return std::unexpected(kOutOfRange);
  const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(year)},
                                         std::chrono::month{month}, std::chrono::day{day}};
  // Catches day 0 and days the month lacks, such as 29 February 2026. Year 0000 passes here and
  // fails at the conversion below.
  if (!date.ok()) return std::unexpected(kOutOfRange);
  const auto instant = time::instant_at(std::chrono::sys_days{date},
                                        std::chrono::hours{hour} + std::chrono::minutes{minute} +
                                            std::chrono::seconds{second} + std::chrono::nanoseconds{fraction_ns});
  if (!instant) return std::unexpected(time::kOutOfRangeText);
  return *instant;
}

// For example, 12:01:09 TDB becomes 11:59:59.816 UTC.
std::optional<time::Instant> utc_from_tdb(time::Instant tdb) { return time::checked_add(tdb, -kTdbMinusUtc); }

std::string_view strip_tdb_suffix(std::string_view text) {
  constexpr std::string_view kTdb = "TDB";
  // White space after "TDB" would hide the suffix from ends_with, so it goes first; the final trim
  // removes the space that stood before the suffix.
  text = text::trim_end(text);
  while (text.ends_with(kTdb)) text.remove_suffix(kTdb.size());
  return text::trim(text);
}

}  // namespace zenvara_core::horizons
