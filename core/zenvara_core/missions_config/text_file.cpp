#include "zenvara_core/missions_config/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "zenvara_core/text/utf8.hpp"

namespace zenvara_core::missions_config {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string system_text(int error) { return std::generic_category().message(error); }

std::string too_large(std::uint64_t max_bytes) {
  return fmt::format("the file is larger than the limit of {} bytes", max_bytes);
}

}  // namespace

std::expected<std::string, std::string> read_bounded_file(const std::string& path, std::uint64_t max_bytes) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return std::unexpected(system_text(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(system_text(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(system_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return std::unexpected(too_large(max_bytes));

  // A file may grow after the check: read at most one byte past the limit,
  // which is enough to know it is too large.
  std::string content;
  content.resize(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), max_bytes) + 1));
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      if (filled > max_bytes) break;
      content.resize(static_cast<std::size_t>(std::min<std::uint64_t>(content.size() * 2, max_bytes + 1)));
    }
    const ssize_t count = ::read(file.get(), content.data() + filled, content.size() - filled);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  if (filled > max_bytes) return std::unexpected(too_large(max_bytes));
  content.resize(filled);
  return content;
}

std::expected<std::string, std::string> read_utf8_file(const std::string& path) {
  auto content = read_bounded_file(path);
  if (!content) return content;
  if (!text::is_valid_utf8(*content)) {
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  }
  return content;
}

}  // namespace zenvara_core::missions_config
