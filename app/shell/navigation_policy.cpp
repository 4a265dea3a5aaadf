#include "shell/navigation_policy.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace zenvara_app::shell {
namespace {

bool is_web_address(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(uri.substr(0, colon));
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return (scheme == "http" || scheme == "https") && uri.substr(colon + 1).starts_with("//") &&
         uri.size() > colon + 3;
}

}  // namespace

NavigationVerdict judge_navigation(const PageOrigin& origin, NavigationKind kind, bool link_clicked,
                                   std::string_view uri) {
  if (kind == NavigationKind::same_frame) {
    return origin.contains(uri) ? NavigationVerdict::allow : NavigationVerdict::refuse;
  }
  if (link_clicked && is_web_address(uri)) return NavigationVerdict::open_external;
  return NavigationVerdict::refuse;
}

}  // namespace zenvara_app::shell
