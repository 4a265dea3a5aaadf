#pragma once
// Whole-file reads of UTF-8 text, for catalogue files.

#include <expected>
#include <string>

namespace zenvara_core::missions_config {

/// Reads the whole file at `path` as UTF-8 text. Blocks: run it on the
/// blocking pool. The error is the system's text ("No such file or
/// directory") or says that the content is not valid UTF-8.
std::expected<std::string, std::string> read_utf8_file(const std::string& path);

}  // namespace zenvara_core::missions_config
