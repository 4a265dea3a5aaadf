/*
 * Checks what PageScheme answers for a URI by calling respond directly, with no web view involved.
 * The tests build their scheme from the embedded test page with a fixed policy and origin, then
 * read status, type, policy and nonce from the returned SchemeResponse and the content through
 * body_of. Where two answers are compared, both come from the same scheme, so a difference stems
 * from the call and not from the setup. The font test also changes its scheme between two loads of
 * the same document.
 */
#include "shell/page_scheme.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "test_support/test_page.hpp"

namespace zenvara_app::shell {
namespace {

constexpr std::string_view kPolicy = "default-src 'self'; style-src 'self' 'unsafe-inline'";

PageScheme test_scheme() {
  return PageScheme(
      page::PageAssets(shell_test_page_get_resource(), testing::kTestPageRoot, "index.html"),
      page::PagePolicy{std::string(kPolicy), "__ORBELIN_NONCE__"}, page::PageOrigin{"orbelin", "app"});
}

// The returned view points into the response's GBytes, so the response has to outlive it; a
// temporary response will do only within a single expression.
std::string_view body_of(const SchemeResponse& response) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(response.body.get(), &size));
  return {data, size};
}

struct Case {
  std::string_view uri;
  int status;
  std::string_view mime_type;
};

TEST(PageScheme, ServesEmbeddedFilesWithTheirTypeAndNothingElse) {
  const auto scheme = test_scheme();
  // Query and fragment take no part in the lookup, but paths are neither normalised nor decoded:
  // /./index.html and assets%2Fchecks.js are 404 although those files exist. The host "apple"
  // begins with "app", which a bare prefix comparison would let through.
  const Case cases[] = {
      {"orbelin://app/", 200, "text/html"},
      {"orbelin://app/index.html", 200, "text/html"},
      {"orbelin://app/index.html?from=test#top", 200, "text/html"},
      {"orbelin://app/style.css", 200, "text/css"},
      {"orbelin://app/assets/checks.js", 200, "text/javascript"},
      {"orbelin://app/assets/data.json", 200, "application/json"},
      {"orbelin://app/no-such-file.js", 404, "text/plain"},
      {"orbelin://app/assets", 404, "text/plain"},
      {"orbelin://app/assets/", 404, "text/plain"},
      {"orbelin://app//index.html", 404, "text/plain"},
      {"orbelin://app/./index.html", 404, "text/plain"},
      {"orbelin://app/assets/../index.html", 404, "text/plain"},
      {"orbelin://app/../page/index.html", 404, "text/plain"},
      {"orbelin://app/%2e%2e/page/index.html", 404, "text/plain"},
      {"orbelin://app/assets%2Fchecks.js", 404, "text/plain"},
      {"orbelin://app/index.html%00.js", 404, "text/plain"},
      {"orbelin://app/etc/passwd", 404, "text/plain"},
      {"orbelin://other/index.html", 404, "text/plain"},
      {"orbelin://apple/index.html", 404, "text/plain"},
      {"https://app/index.html", 404, "text/plain"},
      {"", 404, "text/plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto response = scheme.respond(c.uri);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.mime_type, c.mime_type);
    EXPECT_EQ(response.reason, c.status == 200 ? "OK" : "Not Found");
  }
}

TEST(PageScheme, FilesOtherThanHtmlAreServedByteForByte) {
  const auto response = test_scheme().respond("orbelin://app/assets/data.json");
  EXPECT_EQ(body_of(response), "{\"answer\": 42}\n");
}

TEST(PageScheme, EachDocumentLoadGetsAFreshNonceInPolicyAndPage) {
  const auto scheme = test_scheme();
  const auto first = scheme.respond("orbelin://app/index.html");
  const auto second = scheme.respond("orbelin://app/index.html");
  ASSERT_FALSE(first.nonce.empty());
  EXPECT_NE(first.nonce, second.nonce);
  for (const auto* response : {&first, &second}) {
    const auto page = body_of(*response);
    EXPECT_EQ(page.find("__ORBELIN_NONCE__"), std::string_view::npos);
    EXPECT_NE(page.find("<script nonce=\"" + response->nonce + "\">"), std::string_view::npos);
    // The configured policy has no script-src; the scheme appends one, so nonce N gives a policy
    // ending in script-src 'self' 'nonce-N'.
    EXPECT_EQ(response->content_security_policy,
              "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'nonce-" +
                  response->nonce + "'");
  }
}

TEST(PageScheme, DocumentsCarryTheFontStacksNarrowedToTheMachinesFontsUnderTheirNonce) {
  auto scheme = test_scheme();
  const auto before = scheme.respond("orbelin://app/index.html");
  EXPECT_EQ(body_of(before).find("--font-test"), std::string_view::npos);
  scheme.narrow_font_stacks();
  // Nothing waits between starting the search and this load: the check counts on respond to
  // deliver the rule even when the search has only just begun.
  const auto after = scheme.respond("orbelin://app/index.html");
  // The doubled :root outranks a plain :root rule whatever their order, so the narrowed stack wins
  // over the stylesheet's own.
  EXPECT_NE(body_of(after).find("<style nonce=\"" + after.nonce + "\">:root:root{--font-test:monospace;}</style></head>"),
            std::string_view::npos)
      << body_of(after);
  // The stylesheet itself is served as it is.
  EXPECT_NE(body_of(scheme.respond("orbelin://app/style.css")).find("\"No Such Family Anywhere\", monospace"),
            std::string_view::npos);
}

TEST(PageScheme, EveryResponseCarriesThePolicy) {
  const auto scheme = test_scheme();
  for (const auto* uri : {"orbelin://app/style.css", "orbelin://app/missing.html"}) {
    // One file that exists and one that does not: error answers carry the policy too. Only its
    // start is compared, because the nonce after it changes.
    const auto response = scheme.respond(uri);
    EXPECT_TRUE(response.content_security_policy.starts_with(kPolicy)) << uri;
  }
}

}  // namespace
}  // namespace zenvara_app::shell
