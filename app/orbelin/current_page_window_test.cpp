// The page left open in the real window, against the stand-in: cards fill
// when the host stores, a changed answer reaches the open page without a
// reload, an outage is said within two DSN polls, and a mission whose
// samples do not reach the present says when its data ends.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "orbelin/commands.hpp"
#include "orbelin/orbelin_config.hpp"
#include "orbelin/setup.hpp"
#include "shell/app.hpp"
#include "standin/standin.hpp"
#include "test_support/service_test_support.hpp"
#include "test_support/web_view.hpp"
#include "zenvara_core/runtime/runtime.hpp"

namespace zenvara_app {
namespace {

using namespace std::chrono;
using shell::testing::evaluate;
using shell::testing::wait_for;

constexpr milliseconds kDsnPeriod{2000};
constexpr std::int32_t kVoyager1 = -31;

standin::Standin* g_standin = nullptr;

const std::filesystem::path kArtifacts = std::filesystem::path(ORBELIN_BINARY_DIR) / "artifacts";

void save_screenshot(const std::string& name) {
  std::filesystem::create_directories(kArtifacts);
  const auto file = kArtifacts / name;
  const std::string command = fmt::format("import -window root -crop 1400x900+0+0 +repage '{}'", file.string());
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "screenshot failed: " << command;
}

// The text of a card's figures, or "" while it shows none.
std::string card_figures(WebKitWebView* view, const std::string& id) {
  return evaluate(view, fmt::format(
                            "return document.querySelector('.mission-card[data-id=\"{}\"] .card-metrics')"
                            "?.textContent ?? '';",
                            id));
}

void drive_page() {
  WebKitWebView* view = shell::testing::find_web_view();
  ASSERT_NE(view, nullptr);

  // The page asked before anything was stored (Horizons answers late); every
  // card fills from the host's announcement, none of them selected.
  EXPECT_EQ(wait_for(view, R"(
      const cards = [...document.querySelectorAll('#mission-list .mission-card')];
      return cards.length === 13 && cards.every(c =>
          c.querySelector('.card-metrics') !== null || /data (ends|begins) \d{4}-\d{2}-\d{2}/.test(c.textContent));)",
                     "true", seconds{60}),
            "true");
  EXPECT_EQ(evaluate(view, "return document.querySelectorAll('#mission-list .card-metrics').length >= 12;"), "true");

  // Artemis II's samples end ten days after its launch in April.
  const std::string artemis = evaluate(view, "return document.querySelector('.mission-card[data-id=\"artemis-2\"]').textContent;");
  EXPECT_NE(artemis.find("data ends 2026-04-"), std::string::npos) << artemis;
  EXPECT_EQ(artemis.find("LIVE"), std::string::npos) << artemis;
  save_screenshot("current_page_filled.png");

  // A course correction: Horizons' answer for Voyager 1 changes, and the
  // next refresh brings the new figures to the open page.
  const std::string before = card_figures(view, "voyager-1");
  EXPECT_NE(before, "\"\"");
  g_standin->set_course_offset(kVoyager1, 1.0e10);
  const auto changed = steady_clock::now() + seconds{30};
  std::string after = before;
  while (after == before && steady_clock::now() < changed) {
    shell::testing::turn_main_loop_for(milliseconds{200});
    after = card_figures(view, "voyager-1");
  }
  EXPECT_NE(after, before);
  EXPECT_EQ(evaluate(view, "return performance.getEntriesByType('navigation').length;"), "1");

  // Everything goes quiet: the page says so within two DSN polls.
  EXPECT_EQ(evaluate(view, "return document.querySelector('.live-badge').textContent.startsWith('LIVE');"), "true");
  g_standin->go_offline(true);
  const auto limit = duration_cast<milliseconds>(2 * kDsnPeriod + seconds{1});
  EXPECT_EQ(wait_for(view, "return document.querySelector('.live-badge').textContent.startsWith('OFFLINE');", "true",
                     limit, milliseconds{50}),
            "true");
  save_screenshot("current_page_offline.png");

  // And back.
  g_standin->go_offline(false);
  EXPECT_EQ(wait_for(view, "return document.querySelector('.live-badge').textContent.startsWith('LIVE');", "true",
                     seconds{30}),
            "true");
  (void)evaluate(view, "window.__ORBELIN__.window.close(); return true;");
}

TEST(CurrentPage, FollowsTheHostWithoutAReload) {
  auto started = standin::Standin::start();
  ASSERT_TRUE(started) << started.error();
  g_standin = started->release();  // lives as long as the process
  // The page's first requests come before anything is stored.
  g_standin->set_delay(standin::Service::horizons, milliseconds{150});

  auto settings = zenvara_core::service::testing::settings_for(*g_standin);
  settings.dsn_period = kDsnPeriod;
  settings.trajectory_period = milliseconds{6000};
  settings.trajectory_retry_delay = milliseconds{3000};
  settings.request_pause = milliseconds{10};

  auto config = orbelin_config();
  config.single_instance = false;
  auto* runtime = new zenvara_core::runtime::Runtime(2);
  NotificationSettings notifications;
  notifications.enabled = false;
  const auto hook = setup_hook(runtime->executor(), settings, notifications);
  shell::App app(
      std::move(config),
      [&](shell::AppHandle handle) {
        auto outcome = hook(handle);
        g_idle_add_once([](gpointer) { drive_page(); }, nullptr);
        return outcome;
      },
      command_handler(runtime->executor()));
  const auto outcome = app.run();
  EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().text);
  std::fflush(nullptr);
  std::_Exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
}

}  // namespace
}  // namespace zenvara_app
