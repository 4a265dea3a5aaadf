#pragma once
// Bounded reads of catalogue files.

#include <cstdint>
#include <expected>
#include <string>

namespace zenvara_core::missions_config {

/// Largest catalogue accepted from a file or a remote endpoint, in bytes;
/// exactly this many is fine. The built-in catalogue is about 23 KB.
inline constexpr std::uint64_t kMaxCatalogueBytes = 4 * 1024 * 1024;

/// The bytes of the regular file at `path`, at most `max_bytes` of them.
/// Anything else is refused without being read to its end: a FIFO or device
/// (it may never end, or block), a directory, or a file larger than the limit
/// by its size or by what reading it yields. Blocks: run it on the blocking
/// pool. The error is the system's text ("No such file or directory") or
/// says which of these it was.
std::expected<std::string, std::string> read_bounded_file(const std::string& path,
                                                          std::uint64_t max_bytes = kMaxCatalogueBytes);

/// `read_bounded_file`, then the content must be valid UTF-8.
std::expected<std::string, std::string> read_utf8_file(const std::string& path);

}  // namespace zenvara_core::missions_config
