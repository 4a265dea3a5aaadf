#pragma once
// The URI scheme that serves the embedded page to the web view.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "shell/glib_ptr.hpp"
#include "shell/page_assets.hpp"

namespace zenvara_app::shell {

/// Where the page lives: "<scheme>://<host>/".
struct PageOrigin {
  std::string scheme;  // such as "orbelin"
  std::string host;    // such as "app"

  /// "<scheme>://<host>/" followed by `path`.
  std::string url(std::string_view path) const;
  /// True when `uri` is a document or file of this origin.
  bool contains(std::string_view uri) const;
};

/// The policy every response carries.
struct PagePolicy {
  std::string content_security_policy;
  /// The text in the page's HTML that each load's nonce replaces.
  std::string nonce_placeholder;
};

/// One answer of the scheme.
struct SchemeResponse {
  int status = 404;
  std::string_view reason;
  std::string_view mime_type;
  std::string content_security_policy;
  std::string nonce;  // the nonce of this response's policy
  GBytesPtr body;
};

/// Serves the embedded page files under one origin, each response with the
/// policy and a fresh nonce.
class PageScheme {
 public:
  PageScheme(PageAssets assets, PagePolicy policy, PageOrigin origin);

  /// The answer for `uri`: the embedded file it names with status 200, or
  /// 404 for anything else (another origin, an unknown or unsafe path). HTML
  /// files get the response's nonce in place of the placeholder.
  SchemeResponse respond(std::string_view uri) const;

  /// Registers the scheme with `context`; the scheme stays alive as long as
  /// the context does. Main thread only.
  static void install(std::shared_ptr<const PageScheme> scheme, WebKitWebContext* context);

  const PageOrigin& origin() const { return origin_; }
  const PageAssets& assets() const { return assets_; }

 private:
  PageAssets assets_;
  PagePolicy policy_;
  PageOrigin origin_;
};

}  // namespace zenvara_app::shell
