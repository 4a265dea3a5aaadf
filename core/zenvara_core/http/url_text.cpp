#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "zenvara_core/http/client.hpp"
#include "zenvara_core/text/ascii.hpp"

namespace zenvara_core::http {
namespace {

// Where the authority (user-info, host, port) begins: after "scheme://", or
// at the start of a URL without a scheme, which curl takes as http.
std::size_t authority_start(std::string_view url) {
  const auto end = url.find_first_of(":/?#");
  if (end != std::string_view::npos && url.substr(end, 3) == "://") return end + 3;
  return 0;
}

}  // namespace

std::string loggable_url(std::string_view url) {
  const auto start = authority_start(url);
  const auto end = std::min(url.find_first_of("/?#", start), url.size());
  // The last "@" of the authority ends the user-info: a password may hold one.
  const auto at = url.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return fmt::format("{}***@{}", url.substr(0, start), url.substr(start + at + 1));
}

bool is_https(std::string_view url) {
  return text::starts_with_ignoring_case(url, "https://");
}

std::string unencrypted_endpoint_warning(std::string_view variable, std::string_view url) {
  return fmt::format("{} is not https ({}): its answers arrive unencrypted and can be changed on the way", variable,
                     loggable_url(url));
}

}  // namespace zenvara_core::http
