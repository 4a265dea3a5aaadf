/*
 * Checks the policy rewriting against exact expected strings, so the order and spacing of the
 * directives count too, then the size and distinctness of generated nonces, and the placeholder
 * replacement with its edge cases. The policy cases use the short nonce "N" to keep the expected
 * text readable.
 */
#include "page/content_policy.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zenvara_app::page {
namespace {

TEST(ContentPolicy, NonceGoesWhereItAdmitsScriptsAndBlocksNothingElse) {
  const struct {
    std::string_view policy;
    std::string_view expected;
  } cases[] = {
      // No script-src: it is made from default-src, which it stood for.
      {"default-src 'self'; style-src 'self' 'unsafe-inline'",
       "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'nonce-N'"},
      // A nonce would switch 'unsafe-inline' off: the style directive stays as written.
      {"default-src 'self'",
       "default-src 'self'; script-src 'self' 'nonce-N'; style-src 'self' 'nonce-N'"},
      {"default-src 'self'; script-src 'self' https://cdn.example",
       "default-src 'self'; script-src 'self' https://cdn.example 'nonce-N'; style-src 'self' "
       "'nonce-N'"},
      {"script-src 'self' 'unsafe-inline'", "script-src 'self' 'unsafe-inline'"},
      // Without default-src nothing limits styles; a nonce-only directive would start to.
      {"img-src 'self'", "img-src 'self'"},
      {"  default-src 'self' ;; ",
       "default-src 'self'; script-src 'self' 'nonce-N'; style-src 'self' 'nonce-N'"},
  };
  // The streamed policy tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(policy_with_nonce(c.policy, "N"), c.expected) << c.policy;
}

TEST(ContentPolicy, NoncesAre128RandomBitsInBase64) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const auto nonce = make_nonce();
    gsize size = 0;
    // Only the decoded size matters here, so the buffer, which the caller owns, is freed at once.
    guchar* raw = g_base64_decode(nonce.c_str(), &size);
    g_free(raw);
    EXPECT_EQ(size, 16u) << nonce;
    seen.insert(nonce);
  }
  // The set drops duplicates, so 100 entries mean that no nonce came twice.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(ContentPolicy, EveryPlaceholderIsReplaced) {
  EXPECT_EQ(replace_placeholder("<script nonce=\"@@\"></script><style nonce=\"@@\">", "@@", "abc"),
            "<script nonce=\"abc\"></script><style nonce=\"abc\">");
  EXPECT_EQ(replace_placeholder("no placeholder here", "@@", "abc"), "no placeholder here");
  // Adjacent placeholders are replaced one by one, with nothing between them.
  EXPECT_EQ(replace_placeholder("@@@@", "@@", "x"), "xx");
  // An empty placeholder leaves the document as it is.
  EXPECT_EQ(replace_placeholder("text", "", "x"), "text");
}

}  // namespace
}  // namespace zenvara_app::page
