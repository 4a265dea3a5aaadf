/*
 * Builds and takes apart the page's addresses by plain, case-sensitive prefix comparison.
 */
#include "page/page_origin.hpp"

namespace zenvara_app::page {

std::string PageOrigin::url(std::string_view path) const {
  return scheme + "://" + host + "/" + std::string(path);
}

bool PageOrigin::contains(std::string_view uri) const {
  const std::string prefix = scheme + "://" + host + "/";
  return uri.starts_with(prefix);
}

std::string_view PageOrigin::path_of(std::string_view uri) const {
  const std::string prefix = scheme + "://" + host;
  if (!uri.starts_with(prefix)) return {};
  uri.remove_prefix(prefix.size());
  if (!uri.starts_with('/')) return {};
  // Without "?" or "#", npos keeps the whole rest; the view points into the caller's text.
  return uri.substr(0, uri.find_first_of("?#"));
}

}  // namespace zenvara_app::page
