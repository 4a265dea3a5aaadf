/*
 * Sorts a navigation by its kind: inside the view only the page's origin passes, while a clicked
 * web link that asks for a new context goes out to the browser.
 */
#include "shell/navigation_policy.hpp"

#include <string>

#include "zenvara_core/text/ascii.hpp"

namespace zenvara_app::shell {
namespace {

bool is_web_address(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = zenvara_core::text::ascii_lower(uri.substr(0, colon));
  return (scheme == "http" || scheme == "https") && uri.substr(colon + 1).starts_with("//") &&
         uri.size() > colon + 3;
}

}  // namespace

NavigationVerdict judge_navigation(const page::PageOrigin& origin, NavigationKind kind, bool link_clicked,
                                   std::string_view uri) {
  if (kind == NavigationKind::same_frame) {
    return origin.contains(uri) ? NavigationVerdict::allow : NavigationVerdict::refuse;
  }
  if (link_clicked && is_web_address(uri)) return NavigationVerdict::open_external;
  return NavigationVerdict::refuse;
}

}  // namespace zenvara_app::shell
