#pragma once
// What the web view may navigate to.

#include <string_view>

#include "page/page_origin.hpp"

namespace zenvara_app::shell {

enum class NavigationKind {
  same_frame,  // a frame of the view loads a new document
  new_window,  // the page asks for a new browsing context
};

enum class NavigationVerdict {
  allow,          // a document of the page's own origin
  open_external,  // hand the address to the user's browser instead
  refuse,
};

/// The page may only ever show its own origin. A link that asks for a new
/// browsing context with an http or https address opens in the user's
/// browser; nothing else leaves the page, and no new window is ever made.
NavigationVerdict judge_navigation(const page::PageOrigin& origin, NavigationKind kind, bool link_clicked,
                                   std::string_view uri);

}  // namespace zenvara_app::shell
