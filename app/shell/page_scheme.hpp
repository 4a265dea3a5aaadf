#pragma once
// The URI scheme that serves the embedded page to the web view.

#include <webkit2/webkit2.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "page/glib_ptr.hpp"
#include "page/page_assets.hpp"
#include "page/page_origin.hpp"

namespace zenvara_app::shell {

/// One answer of the scheme.
struct SchemeResponse {
  int status = 404;
  std::string_view reason;
  std::string_view mime_type;
  std::string content_security_policy;
  std::string nonce;  // the nonce of this response's policy
  GBytesPtr body;
};

/// Bytes that own `text`.
GBytesPtr owned_bytes(std::string text);

/// Answers `request` with `answer`: its status, type and body, the policy
/// when there is one, and nosniff. Main thread only.
void finish_scheme_request(WebKitURISchemeRequest* request, const SchemeResponse& answer);

/// Takes the scheme's requests it answers itself (now or later) and returns
/// true for them; the page files answer the rest.
using SchemeInterceptor = std::function<bool(WebKitURISchemeRequest* request)>;

/// Serves the embedded page files under one origin, each response with the
/// policy and a fresh nonce.
class PageScheme {
 public:
  PageScheme(page::PageAssets assets, page::PagePolicy policy, page::PageOrigin origin);

  /// The answer for `uri`: the embedded file it names with status 200, or
  /// 404 for anything else (another origin, an unknown or unsafe path). HTML
  /// files get the response's nonce in place of the placeholder, and the
  /// page's font stacks narrowed to this machine's fonts once they are known.
  SchemeResponse respond(std::string_view uri) const;

  /// Starts finding which families of the page's font stacks this machine
  /// has, on a thread of its own: the web process would otherwise search
  /// for each missing one before its first paint.
  void narrow_font_stacks();

  /// Registers the scheme with `context`; the scheme and `intercept` stay
  /// alive as long as the context does. Main thread only.
  static void install(std::shared_ptr<const PageScheme> scheme, WebKitWebContext* context,
                      SchemeInterceptor intercept = {});

  const page::PageOrigin& origin() const { return origin_; }
  const page::PageAssets& assets() const { return assets_; }

 private:
  page::PageAssets assets_;
  page::PagePolicy policy_;
  page::PageOrigin origin_;
  // The rule that narrows the stacks ("" when none is missing); invalid
  // until narrow_font_stacks.
  std::shared_future<std::string> font_rule_;
};

}  // namespace zenvara_app::shell
