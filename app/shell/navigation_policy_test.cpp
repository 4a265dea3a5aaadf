/*
 * Checks the navigation verdicts with one table, a row for each combination of kind, click and
 * address.
 */
#include "shell/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace zenvara_app::shell {
namespace {

TEST(NavigationPolicy, OnlyOurOriginLoadsAndOnlyWebLinksInNewContextsGoOut) {
  const page::PageOrigin origin{"orbelin", "app"};
  using enum NavigationKind;
  using enum NavigationVerdict;
  const struct {
    NavigationKind kind;
    // Counts only in new_window rows; judge_navigation returns for same_frame before it looks at
    // the click.
    bool link;
    std::string_view uri;
    NavigationVerdict verdict;
  } cases[] = {
      {same_frame, false, "orbelin://app/index.html", allow},
      {same_frame, true, "orbelin://app/index.html#about", allow},
      {same_frame, true, "https://ssd.jpl.nasa.gov/", refuse},
      {same_frame, false, "http://127.0.0.1:5173/", refuse},
      {same_frame, false, "orbelin://other/index.html", refuse},
      {same_frame, false, "file:///etc/passwd", refuse},
      {same_frame, false, "about:blank", refuse},
      {same_frame, false, "data:text/html,hi", refuse},
      {new_window, true, "https://www.nasa.gov/mission/artemis-ii/", open_external},
      {new_window, true, "HTTP://example.org/", open_external},
      {new_window, false, "https://www.nasa.gov/", refuse},  // window.open, not a link
      {new_window, true, "orbelin://app/index.html", refuse},
      {new_window, true, "file:///etc/passwd", refuse},
      {new_window, true, "javascript:alert(1)", refuse},
      {new_window, true, "mailto:someone@example.org", refuse},
      {new_window, true, "https:", refuse},
  };
  for (const auto& c : cases) {
    // The address is printed with a failure, since the line alone would not tell which row it was.
    EXPECT_EQ(judge_navigation(origin, c.kind, c.link, c.uri), c.verdict) << c.uri;
  }
}

}  // namespace
}  // namespace zenvara_app::shell
