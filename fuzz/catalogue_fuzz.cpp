// The catalogue reader: a catalogue it accepts, written in the app's form and
// read again, is the same list of missions.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "zenvara_core/models/mission_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zenvara_core::models;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto missions = read_catalogue(text);
  if (!missions) return 0;
  for (const int indent : {0, 2}) {
    const auto again = read_catalogue(write_catalogue(*missions, indent));
    orbelin_fuzz::check(again.has_value(), "a written catalogue reads back");
    orbelin_fuzz::check(*again == *missions, "a written catalogue reads back as the same missions");
  }
  return 0;
}
