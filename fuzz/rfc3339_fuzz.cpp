// The RFC 3339 reader: an instant it accepts, written as the app writes
// date-times and read again, is the same instant, and its text is stable.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "zenvara_core/time/instant.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zenvara_core::time;
  const auto instant = parse_rfc3339(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!instant) return 0;
  const std::string text = format_rfc3339(*instant);
  const auto again = parse_rfc3339(text);
  orbelin_fuzz::check(again.has_value(), "a written date-time reads back");
  orbelin_fuzz::check(*again == *instant, "a written date-time reads back as the same instant");
  orbelin_fuzz::check(format_rfc3339(*again) == text, "a date-time's text is stable");
  return 0;
}
