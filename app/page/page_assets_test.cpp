/*
 * Checks that a file's MIME type follows from its name alone, with a generic type for names
 * without a known extension.
 */
#include "page/page_assets.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace zenvara_app::page {
namespace {

TEST(PageAssets, MimeTypesFollowTheExtensionWhateverItsCase) {
  // Only the text after the last dot of the last path segment counts: "index.js.map" is JSON, and
  // the dot in "dir.d/noext" is ignored.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"index.html", "text/html"},
      {"assets/index-4f1c.js", "text/javascript"},
      {"assets/chunk.MJS", "text/javascript"},
      {"assets/index-77aa.css", "text/css"},
      {"favicon.svg", "image/svg+xml"},
      {"icon.png", "image/png"},
      {"fonts/mono.woff2", "font/woff2"},
      {"assets/index.js.map", "application/json"},
      {"README", "application/octet-stream"},
      {"archive.tar.zst", "application/octet-stream"},
      {"dir.d/noext", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(mime_type_for(name), type) << name;
}

}  // namespace
}  // namespace zenvara_app::page
