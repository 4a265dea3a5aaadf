/*
 * Builds page addresses and recognises them by their prefix.
 */
#include "page/page_origin.hpp"

namespace zenvara_app::page {

std::string PageOrigin::url(std::string_view path) const {
  return scheme + "://" + host + "/" + std::string(path);
}

bool PageOrigin::contains(std::string_view uri) const {
  // The closing slash keeps host "app" from matching "app2".
  const std::string prefix = scheme + "://" + host + "/";
  return uri.starts_with(prefix);
}

}  // namespace zenvara_app::page
