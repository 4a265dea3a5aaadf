#include "zenvara_core/missions_config/text_file.hpp"

#include <simdjson.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace zenvara_core::missions_config {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string system_text(int error) {
  return std::generic_category().message(error);
}

}  // namespace

std::expected<std::string, std::string> read_utf8_file(const std::string& path) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::unexpected(system_text(errno));
  std::string content;
  char buffer[64 * 1024];
  while (true) {
    const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
    content.append(buffer, count);
    if (count < sizeof buffer) break;
  }
  // A directory opens but does not read (EISDIR).
  if (std::ferror(file.get())) return std::unexpected(system_text(errno));
  if (!simdjson::validate_utf8(content.data(), content.size())) {
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  }
  return content;
}

}  // namespace zenvara_core::missions_config
