// The page's command arguments: a text argument the reader accepts, written
// back as a JSON object and read again, is the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "shell/command_args.hpp"
#include "zenvara_core/json/writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zenvara_app::shell::CommandArgs;
  const auto args = CommandArgs::parse("get_trajectory", std::string_view(reinterpret_cast<const char*>(data), size));
  if (!args) return 0;
  for (const std::string_view key : {"missionId", "id"}) {
    const auto value = args->string(key);
    if (!value) continue;
    zenvara_core::json::Writer writer;
    writer.begin_object().key(key).string(*value).end_object();
    const auto again = CommandArgs::parse("get_trajectory", writer.text());
    orbelin_fuzz::check(again.has_value(), "written arguments read back");
    orbelin_fuzz::check(again->string(key) == *value, "a written text argument reads back the same");
  }
  return 0;
}
