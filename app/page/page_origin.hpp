#pragma once
// Where the page lives, and the policy every answer of it carries: plain
// values shared by the window's URI scheme and the web server.

#include <string>
#include <string_view>

namespace zenvara_app::page {

/// Where the page lives: "<scheme>://<host>/".
struct PageOrigin {
  std::string scheme;  // such as "orbelin"
  std::string host;    // such as "app"

  /// "<scheme>://<host>/" followed by `path`.
  std::string url(std::string_view path) const;
  /// True when `uri` is a document or file of this origin.
  bool contains(std::string_view uri) const;
  /// The path of `uri` as it is written (from the slash after the host up
  /// to a query or fragment), or empty when `uri` is not of this origin.
  std::string_view path_of(std::string_view uri) const;
};

/// The policy every response carries.
struct PagePolicy {
  std::string content_security_policy;
  /// The text in the page's HTML that each load's nonce replaces.
  std::string nonce_placeholder;
};

}  // namespace zenvara_app::page
