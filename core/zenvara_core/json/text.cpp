/*
 * Checks outside text by reading it once as any JSON value, then copies it unchanged, spacing and
 * escapes included.
 */
#include "zenvara_core/json/text.hpp"

#include "zenvara_core/json/strict_reader.hpp"

namespace zenvara_core::json {

std::expected<Text, ReadError> Text::checked(std::string_view text) {
  StrictReader reader(text);
  auto read = reader.read<bool>([](StrictReader& r, Value& root, bool&) { return r.any(root); });
  if (!read) return std::unexpected(std::move(read.error()));
  return Text(std::string(text));
}

}  // namespace zenvara_core::json
