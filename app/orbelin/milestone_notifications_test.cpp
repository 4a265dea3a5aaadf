// Milestone notifications end to end: the real host with Orbelin's setup hook
// and page, a catalogue file read again every second, a clock that passes an
// hour in seconds, and python3-dbusmock standing in for the desktop's
// notification service. Run on a private session bus (dbus-run-session) and
// a private X server (xvfb-run).

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "orbelin/commands.hpp"
#include "orbelin/milestone_notifier.hpp"
#include "orbelin/orbelin_config.hpp"
#include "orbelin/setup.hpp"
#include "shell/app.hpp"
#include "shell/glib_log.hpp"
#include "test_support/web_view.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/runtime/runtime.hpp"

namespace zenvara_app {
namespace {

using namespace std::chrono;
using shell::testing::evaluate;
using shell::testing::wait_for;
using zenvara_core::time::Instant;

constexpr const char* kMockName = "org.freedesktop.Notifications";
constexpr const char* kMockPath = "/org/freedesktop/Notifications";
// An hour and twelve minutes pass in under 15 seconds; an alert is still sent
// up to 0.4 s after its mark.
constexpr double kRate = 300;

// The milestones' instant; any will do, the clock is the test's own.
const Instant kFlyby = floor<seconds>(zenvara_core::time::now()) + hours{2};

struct NotifyCall {
  std::string app_icon;
  std::string summary;
  std::string body;
  std::string image_path;  // the hint GIO puts the icon in, if any
  std::uint32_t replaces_id = 0;

  std::string line() const { return summary + ": " + body; }
};

GDBusConnection* session_bus() {
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus;
}

bool mock_is_up() {
  GVariant* reply = g_dbus_connection_call_sync(session_bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kMockName),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

std::string string_arg(GVariant* args, gsize index) {
  GVariant* boxed = g_variant_get_child_value(args, index);
  GVariant* value = g_variant_get_variant(boxed);
  std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
  g_variant_unref(value);
  g_variant_unref(boxed);
  return text;
}

// Every Notify call the mock has had, in order.
std::vector<NotifyCall> notify_calls() {
  std::vector<NotifyCall> calls;
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(session_bus(), kMockName, kMockPath, "org.freedesktop.DBus.Mock", "GetCalls", nullptr,
                                  G_VARIANT_TYPE("(a(tsav))"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) {
    ADD_FAILURE() << "GetCalls: " << (error != nullptr ? error->message : "?");
    if (error != nullptr) g_error_free(error);
    return calls;
  }
  GVariant* list = g_variant_get_child_value(reply, 0);
  for (gsize i = 0; i < g_variant_n_children(list); ++i) {
    GVariant* call = g_variant_get_child_value(list, i);
    const gchar* method = nullptr;
    GVariant* args = nullptr;
    guint64 stamp = 0;
    g_variant_get(call, "(t&s@av)", &stamp, &method, &args);
    if (std::string(method) == "Notify" && g_variant_n_children(args) == 8) {
      NotifyCall notify;
      GVariant* boxed = g_variant_get_child_value(args, 1);
      GVariant* id = g_variant_get_variant(boxed);
      notify.replaces_id = g_variant_get_uint32(id);
      g_variant_unref(id);
      g_variant_unref(boxed);
      notify.app_icon = string_arg(args, 2);
      notify.summary = string_arg(args, 3);
      notify.body = string_arg(args, 4);
      GVariant* hints_box = g_variant_get_child_value(args, 6);
      GVariant* hints = g_variant_get_variant(hints_box);
      const gchar* image = nullptr;
      if (g_variant_lookup(hints, "image-path", "&s", &image)) notify.image_path = image;
      g_variant_unref(hints);
      g_variant_unref(hints_box);
      calls.push_back(std::move(notify));
    }
    g_variant_unref(args);
    g_variant_unref(call);
  }
  g_variant_unref(list);
  g_variant_unref(reply);
  return calls;
}

// Makes the mock say that the user activated notification `id`.
void activate_notification(std::uint32_t id) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&args, "v", g_variant_new_uint32(id));
  g_variant_builder_add(&args, "v", g_variant_new_string("default"));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      session_bus(), kMockName, kMockPath, "org.freedesktop.DBus.Mock", "EmitSignal",
      g_variant_new("(sssav)", "org.freedesktop.Notifications", "ActionInvoked", "us", &args), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) {
    ADD_FAILURE() << "EmitSignal: " << (error != nullptr ? error->message : "?");
    if (error != nullptr) g_error_free(error);
    return;
  }
  g_variant_unref(reply);
}

std::filesystem::path write_catalogue() {
  const auto launch = kFlyby - hours{24};
  // "other" comes first and is active: the page selects it at start.
  const auto text =
      fmt::format(R"([{{
  "id": "other", "name": "Other", "agency": "NASA", "spacecraft": "Other", "naif_id": -998,
  "dsn_target_name": "OTH", "status": "active", "mission_type": "flyby",
  "launch_date": "{0}", "launch_vehicle": "Falcon 9", "launch_site": "LC-39A",
  "destination": "Venus", "description": "Another.", "reference_frame": "sun_centered", "crew": [],
  "milestones": []
}}, {{
  "id": "probe", "name": "Probe", "agency": "NASA", "spacecraft": "Probe", "naif_id": -999,
  "dsn_target_name": "PRB", "status": "cruise", "mission_type": "flyby",
  "launch_date": "{0}", "launch_vehicle": "Falcon 9", "launch_site": "LC-39A",
  "destination": "Mars", "description": "A probe.", "reference_frame": "sun_centered", "crew": [],
  "milestones": [
    {{"name": "Quiet burn", "description": "", "date": "{1}", "status": "upcoming", "notify": false}},
    {{"name": "Flyby", "description": "", "date": "{2}", "status": "upcoming", "notify": true}},
    {{"name": "Splashdown", "description": "", "met_seconds": {3}, "status": "upcoming", "notify": true}}
  ]
}}]
)",
                  zenvara_core::time::format_rfc3339(launch), zenvara_core::time::format_rfc3339(kFlyby - minutes{5}),
                  zenvara_core::time::format_rfc3339(kFlyby), 86400 + 720);
  const auto path = std::filesystem::temp_directory_path() / fmt::format("orbelin-notify-{}.json", getpid());
  std::ofstream(path) << text;
  return path;
}

// The test's clock starts 20 s (its own) before the flyby's hour mark when
// the notifier first asks, and then runs kRate times as fast as real time.
AlertClock compressed_clock() {
  struct Anchor {
    std::once_flag once;
    steady_clock::time_point real;
  };
  auto anchor = std::make_shared<Anchor>();
  AlertClock clock;
  clock.rate = kRate;
  clock.now = [anchor]() -> Instant {
    std::call_once(anchor->once, [&] { anchor->real = steady_clock::now(); });
    const duration<double> real = steady_clock::now() - anchor->real;
    return kFlyby - hours{1} - seconds{20} + round<nanoseconds>(real * kRate);
  };
  return clock;
}

void drive() {
  // Flyby's three, Splashdown's three (launch + met_seconds), none for the
  // quiet burn, none twice though the catalogue is replaced every second.
  const std::vector<std::string> expected = {
      "Probe — Flyby: in 1 hour", "Probe — Splashdown: in 1 hour",     "Probe — Flyby: in 10 minutes",
      "Probe — Flyby: now",       "Probe — Splashdown: in 10 minutes", "Probe — Splashdown: now",
  };
  // The mock announces each call it takes; the calls are read again after
  // each announcement, and once before the first (some come early).
  int announced = 0;
  const guint subscription = g_dbus_connection_signal_subscribe(
      session_bus(), nullptr, "org.freedesktop.DBus.Mock", "MethodCalled", kMockPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
        ++*static_cast<int*>(data);
      },
      &announced, nullptr);
  std::vector<NotifyCall> calls;
  int read_at = -1;
  shell::testing::turn_main_loop_until(
      [&] {
        if (read_at == announced) return false;
        read_at = announced;
        calls = notify_calls();
        std::erase_if(calls, [](const NotifyCall& call) { return !call.summary.starts_with("Probe — "); });
        return calls.size() >= expected.size();
      },
      seconds{90});
  g_dbus_connection_signal_unsubscribe(session_bus(), subscription);
  std::vector<std::string> lines;
  for (const auto& call : calls) lines.push_back(call.line());
  EXPECT_EQ(lines, expected);
  for (const auto& call : calls) {
    const bool icon = call.app_icon == ORBELIN_APPLICATION_ID || call.image_path == ORBELIN_APPLICATION_ID;
    EXPECT_TRUE(icon) << call.line() << ": app_icon '" << call.app_icon << "', image-path '" << call.image_path << "'";
  }

  // Activating Splashdown's notification selects its mission in the page.
  WebKitWebView* view = shell::testing::find_web_view();
  ASSERT_NE(view, nullptr);
  ASSERT_FALSE(calls.empty());
  // The page may have read the catalogue before the file replaced the
  // built-in one; a replacement is not announced, so it is shown anew.
  const std::string probe_cards = "return document.querySelectorAll('.mission-card[data-id=\"probe\"]').length;";
  if (evaluate(view, probe_cards) != "1") {
    webkit_web_view_reload(view);
    EXPECT_EQ(wait_for(view, probe_cards, "1", seconds{30}), "1");
  }
  EXPECT_EQ(wait_for(view, "return document.querySelector('.mission-card.selected')?.dataset.id ?? null;", "\"other\"",
                     seconds{30}),
            "\"other\"");
  activate_notification(calls.back().replaces_id);
  EXPECT_EQ(wait_for(view, "return document.querySelector('.mission-card.selected')?.dataset.id ?? null;", "\"probe\"",
                     seconds{30}),
            "\"probe\"");
  (void)evaluate(view, "window.__ORBELIN__.window.close(); return true;");
}

TEST(MilestoneNotifications, SentOnceEachAtTheirMarksAndActivationSelectsTheMission) {
  // The host's log (the notifier's lines among it) goes with the test's output.
  namespace log = zenvara_core::log;
  const auto environment = [](const char* name) -> const char* { return std::getenv(name); };
  if (log::try_install(log::Settings::from_environment(environment))) (void)shell::forward_glib_log();
  ASSERT_NE(session_bus(), nullptr) << "run under dbus-run-session";
  GError* error = nullptr;
  GSubprocess* mock = g_subprocess_new(G_SUBPROCESS_FLAGS_NONE, &error, "/usr/bin/python3", "-m", "dbusmock",
                                       "--template", "notification_daemon", nullptr);
  ASSERT_NE(mock, nullptr) << (error != nullptr ? error->message : "?");
  // The mock takes its name on the bus once it is ready to answer.
  bool up = false;
  const guint watch = g_bus_watch_name_on_connection(
      session_bus(), kMockName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer data) { *static_cast<bool*>(data) = true; }, nullptr,
      &up, nullptr);
  shell::testing::turn_main_loop_until([&] { return up; }, seconds{30});
  g_bus_unwatch_name(watch);
  ASSERT_TRUE(mock_is_up()) << "the notification service stand-in did not start";

  const auto catalogue = write_catalogue();
  zenvara_core::service::ServiceSettings settings;
  settings.horizons_url = "http://127.0.0.1:9/api/horizons.api";
  settings.dsn_url = "http://127.0.0.1:9/dsn/data/dsn.xml";
  settings.loader = zenvara_core::missions_config::MissionsLoader(
      zenvara_core::missions_config::MissionsLoader::File{catalogue.string()});
  settings.missions_period = milliseconds{1000};
  NotificationSettings notifications;
  notifications.clock = compressed_clock();
  notifications.replan_period = milliseconds{100};

  auto* runtime = new zenvara_core::runtime::Runtime(2);
  const auto hook = setup_hook(runtime->executor(), settings, notifications);
  auto config = orbelin_config();
  shell::App app(
      std::move(config),
      [&](shell::AppHandle handle) {
        auto outcome = hook(handle);
        g_idle_add_once([](gpointer) { drive(); }, nullptr);
        return outcome;
      },
      command_handler(runtime->executor()));
  const auto outcome = app.run();
  EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().text);
  std::filesystem::remove(catalogue);
  g_subprocess_force_exit(mock);
  std::fflush(nullptr);
  // The loops are still running, as they would be in the product.
  std::_Exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
}

}  // namespace
}  // namespace zenvara_app
