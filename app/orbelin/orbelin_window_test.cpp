// Orbelin end to end: the real page in the real WebKit view, Orbelin's own
// setup hook and commands, and the stand-in for the outside services. The
// test reads the page's DOM and calls the bridge from inside the page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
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
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/runtime/runtime.hpp"

namespace zenvara_app {
namespace {

using namespace std::chrono;
using shell::testing::evaluate;
using shell::testing::wait_for;

// What the shell logged; lives as long as the process.
zenvara_core::log::Capture* g_capture = nullptr;

const std::filesystem::path kArtifacts = std::filesystem::path(ORBELIN_BINARY_DIR) / "artifacts";
const std::filesystem::path kScreenshot = kArtifacts / "orbelin_window.png";
const std::filesystem::path kStoppedScreenshot = kArtifacts / "orbelin_window_stopped.png";

void save_screenshot(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  const std::string command = fmt::format("import -window root -crop 1400x900+0+0 +repage '{}'", path.string());
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "screenshot failed: " << command;
}

bool logged(std::string_view level_and_message) {
  const auto messages = g_capture->records();
  return std::ranges::any_of(messages, [&](const zenvara_core::log::Record& r) {
    return fmt::format("{} {}", zenvara_core::log::level_name(r.level), r.message) == level_and_message;
  });
}

// The web process ends three times; each time the page comes back whole,
// from the host's commands and events, and the third end within five
// minutes turns compositing off. Before the last, another mission is
// chosen: the page's address keeps it, and the reloaded page shows it.
void recover_from_ended_web_processes(WebKitWebView* view) {
  const std::string cards = "return document.querySelectorAll('#mission-list .mission-card').length;";
  const std::string stations = "return document.querySelectorAll('#dsn-stations .dsn-station').length;";
  for (int end = 1; end <= 3; ++end) {
    SCOPED_TRACE(fmt::format("end {}", end));
    const std::string selected = end < 3 ? "\"parker-solar-probe\"" : "\"voyager-1\"";
    if (end == 3) {
      (void)evaluate(view, R"(
        document.querySelector('#mission-list .mission-card[data-id="voyager-1"] .card-select').click();
        return true;)");
      EXPECT_EQ(wait_for(view, "return location.hash.includes('mission=voyager-1');", "true", seconds{10}), "true");
    }
    webkit_web_view_terminate_web_process(view);
    EXPECT_EQ(wait_for(view, "return typeof window.__ORBELIN__;", "\"object\"", seconds{30}), "\"object\"");
    EXPECT_EQ(wait_for(view, cards, "13", seconds{30}), "13");
    // The drawer fills with the next "dsn:update" that reaches the new page.
    EXPECT_EQ(wait_for(view, stations, "3", seconds{30}), "3");
    EXPECT_EQ(wait_for(view, "return document.querySelector('#mission-list .mission-card.selected')?.dataset.id ?? null;",
                       selected, seconds{30}),
              selected);
  }
  EXPECT_TRUE(logged("error The page's web process ended: was terminated on request"));
  EXPECT_TRUE(logged("info Reloading the page"));
  EXPECT_TRUE(logged(
      "warn The page's web process ended 3 times within 5 minutes: rendering in software without "
      "compositing for the rest of the run"));
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view)),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The reloaded page reads the new mode from the bridge and paces itself by it.
  EXPECT_EQ(evaluate(view, "return window.__ORBELIN__.rendering;"), "\"software\"");
  EXPECT_EQ(wait_for(view, "return document.documentElement.dataset.motion;", "\"stepped\"", seconds{10}),
            "\"stepped\"");
}

// The stack that holds the view, and what it shows.
std::string shown_content(WebKitWebView* view) {
  GtkWidget* stack = gtk_widget_get_parent(GTK_WIDGET(view));
  const char* name = GTK_IS_STACK(stack) ? gtk_stack_get_visible_child_name(GTK_STACK(stack)) : nullptr;
  return name != nullptr ? name : "";
}

// In software, three more ends within five minutes stop the reloading: the
// window says why in plain GTK, and its "Reload" button brings the page back.
void stop_reloading_a_page_that_keeps_ending(WebKitWebView* view) {
  for (int end = 1; end <= 3; ++end) {
    SCOPED_TRACE(fmt::format("end {} in software", end));
    webkit_web_view_terminate_web_process(view);
    if (end < 3) {
      EXPECT_EQ(wait_for(view, "return typeof window.__ORBELIN__;", "\"object\"", seconds{30}), "\"object\"");
    }
  }
  shell::testing::turn_main_loop_for(milliseconds{300});
  EXPECT_EQ(shown_content(view), "stopped");
  EXPECT_TRUE(logged(
      "error The page's web process ended 3 times within 5 minutes in software rendering: not reloading it until asked"));
  GtkWidget* stopped = gtk_stack_get_visible_child(GTK_STACK(gtk_widget_get_parent(GTK_WIDGET(view))));
  auto* label = GTK_LABEL(shell::testing::find_widget(stopped, GTK_TYPE_LABEL));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(std::string(gtk_label_get_text(label)),
            "The page stopped: its web process ended 3 times within 5 minutes, the last time because it was "
            "terminated on request. Orbelin no longer reloads it on its own; the data is still fetched in the "
            "background.");
  auto* button = GTK_BUTTON(shell::testing::find_widget(stopped, GTK_TYPE_BUTTON));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(std::string(gtk_button_get_label(button)), "Reload");
  // Reachable from the keyboard: it has the focus.
  EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(button)));
  save_screenshot(kStoppedScreenshot);

  // As Enter or Space on the focused button: pressed for a moment, then clicked.
  gtk_widget_activate(GTK_WIDGET(button));
  for (int i = 0; i < 40 && shown_content(view) != "page"; ++i) shell::testing::turn_main_loop_for(milliseconds{50});
  EXPECT_EQ(shown_content(view), "page");
  EXPECT_EQ(wait_for(view, "return document.querySelectorAll('#mission-list .mission-card').length;", "13", seconds{30}),
            "13");
  // Asked for by the user, the count starts afresh: one more end reloads.
  webkit_web_view_terminate_web_process(view);
  EXPECT_EQ(wait_for(view, "return document.querySelectorAll('#mission-list .mission-card').length;", "13", seconds{30}),
            "13");
  EXPECT_EQ(shown_content(view), "page");
}

void drive_page() {
  WebKitWebView* view = shell::testing::find_web_view();
  ASSERT_NE(view, nullptr);
  // The page's own start-up has loaded the catalogue through get_missions.
  EXPECT_EQ(wait_for(view, "return document.querySelectorAll('#mission-list .mission-card').length;", "13", seconds{30}),
            "13");
  // Composited, as configured: the page pulses smoothly.
  EXPECT_EQ(evaluate(view, "return window.__ORBELIN__.rendering;"), "\"gpu\"");
  EXPECT_EQ(evaluate(view, "return document.documentElement.dataset.motion;"), "\"smooth\"");
  EXPECT_EQ(evaluate(view, R"(
      window.__seen = {dsn: 0, missions: 0, missionsPayload: 'unset'};
      await window.__ORBELIN__.listen('dsn:update', p => { __seen.dsn++; __seen.stations = p.stations.length; });
      await window.__ORBELIN__.listen('missions:updated', p => { __seen.missions++; __seen.missionsPayload = p; });
      return true;)"),
            "true");

  const std::string missions = evaluate(view, "return (await window.__ORBELIN__.invoke('get_missions', {})).length;");
  EXPECT_EQ(missions, "13");
  EXPECT_EQ(wait_for(view,
                     "return (await window.__ORBELIN__.invoke('get_trajectory', {missionId: 'artemis-2'})).length;",
                     "241", seconds{60}),
            "241");
  EXPECT_EQ(evaluate(view, "return (await window.__ORBELIN__.invoke('get_dsn_status', {})).stations.length;"), "3");

  // Events: the poll runs every second, the trajectory refresh every few.
  EXPECT_EQ(wait_for(view, "return __seen.dsn >= 2 && __seen.stations === 3;", "true", seconds{30}), "true");
  EXPECT_EQ(wait_for(view, "return __seen.missions >= 1 && __seen.missionsPayload === null;", "true", seconds{60}),
            "true");
  EXPECT_EQ(wait_for(view, "return document.querySelectorAll('#dsn-stations .dsn-station').length;", "3", seconds{30}),
            "3");

  // An inline script without the page's nonce is refused by the policy.
  EXPECT_EQ(evaluate(view, R"(
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true;';
      document.body.appendChild(script);
      await new Promise(resolve => setTimeout(resolve, 100));
      return window.__inlineRan === undefined;)"),
            "true");

  // The bridge refuses a command it does not know, with an error text.
  const std::string unknown = evaluate(view, R"(
      try { await window.__ORBELIN__.invoke('no_such_command', {}); return 'resolved'; }
      catch (error) { return String(error); })");
  EXPECT_NE(unknown.find("no_such_command"), std::string::npos) << unknown;
  const std::string missing = evaluate(view, R"(
      try { await window.__ORBELIN__.invoke('get_mission', {id: 'no-such-mission'}); return 'resolved'; }
      catch (error) { return String(error); })");
  EXPECT_EQ(missing, "\"Mission no-such-mission not found\"");
  EXPECT_EQ(evaluate(view, "return await window.__ORBELIN__.app.getVersion();"), "\"0.4.7\"");

  recover_from_ended_web_processes(view);
  stop_reloading_a_page_that_keeps_ending(view);

  shell::testing::turn_main_loop_for(milliseconds{500});
  save_screenshot(kScreenshot);
  // The page asks the shell to close its window, which ends the application.
  (void)evaluate(view, "window.__ORBELIN__.window.close(); return true;");
}

TEST(OrbelinWindow, PageCommandsAndEventsEndToEnd) {
  auto started = standin::Standin::start();
  ASSERT_TRUE(started) << started.error();
  auto standin = std::move(*started);

  auto settings = zenvara_core::service::testing::settings_for(*standin);
  settings.dsn_period = milliseconds{1000};
  settings.trajectory_period = milliseconds{3000};
  settings.request_pause = milliseconds{20};

  g_capture = new zenvara_core::log::Capture();
  // Composited, so that three ends of the web process have something to turn off.
  auto config = orbelin_config();
  config.rendering = shell::RenderingRequest::gpu;

  // Never destroyed, as in the product: the process ends with it.
  auto* runtime = new zenvara_core::runtime::Runtime(2);
  const auto hook = setup_hook(runtime->executor(), settings);
  bool setup_ran = false;
  // A process of its own, even beside a running Orbelin.
  config.single_instance = false;
  shell::App app(
      std::move(config),
      [&](shell::AppHandle handle) {
        setup_ran = true;
        auto outcome = hook(handle);
        g_idle_add_once([](gpointer) { drive_page(); }, nullptr);
        return outcome;
      },
      command_handler(runtime->executor()));
  const auto outcome = app.run();
  EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().text);
  EXPECT_TRUE(setup_ran);
  EXPECT_TRUE(std::filesystem::exists(kScreenshot));
  EXPECT_TRUE(std::filesystem::exists(kStoppedScreenshot));
  std::fflush(nullptr);
  // Loops and forwarders are still running, as they would be in the product.
  std::_Exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
}

}  // namespace
}  // namespace zenvara_app
