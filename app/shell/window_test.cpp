// The real window under an X server (the test's CTest command starts Xvfb):
// the tests' own page drives the bridge from inside WebKit and reports what
// it saw through a command; the host side checks the report.

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <simdjson.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.hpp"
#include "shell/command_args.hpp"
#include "shell/glib_log.hpp"
#include "shell/rendering.hpp"
#include "shell/test_page.hpp"
#include "zenvara_core/json/writer.hpp"
#include "zenvara_core/log/log.hpp"

namespace zenvara_app::shell {
namespace {

namespace log = zenvara_core::log;

const std::filesystem::path kScreenshot =
    std::filesystem::path(ORBELIN_BINARY_DIR) / "artifacts" / "shell_window.png";

AppConfig test_config() {
  AppConfig config;
  config.product_name = "Orbelin shell test";
  config.version = "9.8.7-test";
  config.application_id = "app.orbelin.ShellTest";
  config.window.title = "Orbelin";
  config.window.width = 1400;
  config.window.height = 900;
  config.window.min_width = 900;
  config.window.min_height = 600;
  config.page.bundle = shell_test_page_get_resource();
  config.page.root = testing::kTestPageRoot;
  config.page.origin = {"orbelin", "app"};
  config.page.policy = {"default-src 'self'; style-src 'self' 'unsafe-inline'",
                        "__ORBELIN_NONCE__"};
  return config;
}

std::string json_text(std::string_view text) {
  return zenvara_core::json::Writer().string(text).take();
}

// What the host saw while the page ran. Commands run on the GTK thread and
// workers; guarded by mutex.
struct Session {
  std::mutex mutex;
  std::string report;
  std::vector<std::string> opened_externally;
  int setup_calls = 0;
  bool setup_on_loop_thread = false;
  bool commands_on_loop_thread = true;
  std::vector<std::thread> workers;

  ~Session() {
    for (auto& worker : workers) worker.join();
  }
};

void save_screenshot() {
  std::filesystem::create_directories(kScreenshot.parent_path());
  // No window manager under Xvfb: the window sits at the top left of the screen.
  const std::string command =
      fmt::format("import -window root -crop 1400x900+0+0 +repage '{}'", kScreenshot.string());
  if (std::system(command.c_str()) != 0) log::warn("window_test", "Screenshot failed: {}", command);
}

// The web view of the one window. GTK thread only.
GtkWidget* find_view() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* view = nullptr;
  for (GList* item = toplevels; item != nullptr && view == nullptr; item = item->next) {
    if (GTK_IS_APPLICATION_WINDOW(item->data)) view = gtk_bin_get_child(GTK_BIN(item->data));
  }
  g_list_free(toplevels);
  return view;
}

void click_view(double x, double y) {
  GtkWidget* view = find_view();
  if (view == nullptr) return;
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
  for (const auto type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = 1;
    gdk_event_set_device(event, pointer);
    gtk_widget_event(view, event);
    gdk_event_free(event);
  }
}

bool handle_command(Session& session, AppHandle app, const CommandRequest& request,
                    Responder respond) {
  std::lock_guard lock(session.mutex);
  session.commands_on_loop_thread &= g_main_context_is_owner(g_main_context_default()) != 0;
  const auto& name = request.command;
  if (name == "echo") {
    respond(request.args_json);
  } else if (name == "fail") {
    respond(std::unexpected(std::string("the fail command failed")));
  } else if (name == "needs_id") {
    auto args = CommandArgs::parse(name, request.args_json);
    auto id = args ? args->string("id") : std::unexpected(args.error());
    respond(id ? CommandResult(json_text("found " + *id)) : std::unexpected(id.error()));
  } else if (name == "drop") {
    // The responder goes without an answer.
  } else if (name == "state") {
    const auto greeting = app.state().get<std::string>("greeting");
    respond(json_text(greeting ? *greeting : "no state"));
  } else if (name == "emit_from_worker") {
    auto args = CommandArgs::parse(name, request.args_json);
    const std::string n = args ? args->string("n").value_or("?") : "?";
    session.workers.emplace_back([app, respond, n] {
      const auto payload = zenvara_core::json::Writer()
                               .begin_object()
                               .key("n")
                               .string(n)
                               .key("thread")
                               .string("worker")
                               .end_object()
                               .take();
      const auto emitted = app.emit("tick", payload);
      respond(emitted ? CommandResult("null") : std::unexpected(emitted.error().text));
    });
  } else if (name == "emit_null") {
    const auto emitted = app.emit("missions:updated", "null");
    respond(emitted ? CommandResult("null") : std::unexpected(emitted.error().text));
  } else if (name == "click") {
    // A real click, as GTK delivers one: the page's own element.click() has no
    // user gesture, and WebKit refuses a new browsing context without one.
    auto args = CommandArgs::parse(name, request.args_json);
    const auto x = args ? args->string("x") : std::unexpected(args.error());
    const auto y = args ? args->string("y") : std::unexpected(args.error());
    if (!x || !y) {
      respond(std::unexpected(std::string("click needs x and y")));
    } else {
      click_view(std::stod(*x), std::stod(*y));
      respond(std::string("null"));
    }
  } else if (name == "opened") {
    zenvara_core::json::Writer list;
    list.begin_array();
    for (const auto& uri : session.opened_externally) list.string(uri);
    respond(list.end_array().take());
  } else if (name == "screenshot") {
    session.workers.emplace_back([respond] {
      save_screenshot();
      respond(std::string("null"));
    });
  } else if (name == "shrink") {
    // Far below the minimum: the window must stop at it.
    GtkWidget* view = find_view();
    if (view != nullptr) gtk_window_resize(GTK_WINDOW(gtk_widget_get_toplevel(view)), 300, 200);
    respond(std::string("null"));
  } else if (name == "report") {
    session.report = request.args_json;
    respond(std::string("null"));
  } else {
    return false;
  }
  return true;
}

simdjson::dom::element at(const simdjson::dom::element& root, std::string_view pointer) {
  simdjson::dom::element value;
  if (root.at_pointer(pointer).get(value) != simdjson::SUCCESS) {
    ADD_FAILURE() << "report has no " << pointer;
  }
  return value;
}

std::string text_at(const simdjson::dom::element& root, std::string_view pointer) {
  std::string_view text;
  if (at(root, pointer).get(text) != simdjson::SUCCESS) return "<not text>";
  return std::string(text);
}

bool flag_at(const simdjson::dom::element& root, std::string_view pointer) {
  bool flag = false;
  EXPECT_EQ(at(root, pointer).get(flag), simdjson::SUCCESS) << pointer;
  return flag;
}

double number_at(const simdjson::dom::element& root, std::string_view pointer) {
  double number = -1;
  EXPECT_EQ(at(root, pointer).get(number), simdjson::SUCCESS) << pointer;
  return number;
}

std::size_t size_at(const simdjson::dom::element& root, std::string_view pointer) {
  simdjson::dom::array array;
  if (at(root, pointer).get(array) != simdjson::SUCCESS) return 0;
  return array.size();
}

struct Outcome {
  std::expected<void, ShellError> run;
  std::expected<void, EmitError> emit_after_close;
};

// Runs the window with the test page until the page closes it.
Outcome run_page(Session& session, SetupHook setup) {
  auto config = test_config();
  config.open_external = [&session](const std::string& uri) {
    std::lock_guard lock(session.mutex);
    session.opened_externally.push_back(uri);
  };
  App app(std::move(config), std::move(setup),
          [&session](AppHandle handle, const CommandRequest& request, Responder respond) {
            return handle_command(session, std::move(handle), request, std::move(respond));
          });
  // A page that never reports must not hang the test.
  const guint watchdog = g_timeout_add_seconds(
      90,
      [](gpointer data) -> gboolean {
        ADD_FAILURE() << "the page did not close the window in time";
        static_cast<App*>(data)->handle().close_window();
        return G_SOURCE_REMOVE;
      },
      &app);
  Outcome outcome{app.run(), {}};
  g_source_remove(watchdog);
  outcome.emit_after_close = app.handle().emit("tick", "null");
  return outcome;
}

TEST(ShellWindow, PageAndHostTalkThroughTheBridgeUntilThePageClosesTheWindow) {
  std::filesystem::remove(kScreenshot);
  log::Capture capture;
  Session session;
  const auto outcome =
      run_page(session, [&session](AppHandle handle) -> std::expected<void, std::string> {
        std::lock_guard lock(session.mutex);
        ++session.setup_calls;
        session.setup_on_loop_thread = g_main_context_is_owner(g_main_context_default()) != 0;
        handle.state().manage("greeting", std::make_shared<std::string>("hello from setup"));
        return {};
      });

  ASSERT_TRUE(outcome.run.has_value()) << outcome.run.error().text;
  EXPECT_EQ(session.setup_calls, 1);
  EXPECT_TRUE(session.setup_on_loop_thread);
  EXPECT_TRUE(session.commands_on_loop_thread);
  ASSERT_FALSE(outcome.emit_after_close.has_value());
  EXPECT_EQ(outcome.emit_after_close.error().text, "the window is closed");

  ASSERT_FALSE(session.report.empty()) << "the page never reported";
  simdjson::dom::parser parser;
  simdjson::dom::element report;
  ASSERT_EQ(parser.parse(session.report).get(report), simdjson::SUCCESS) << session.report;
  ASSERT_NE(report.at_key("crashed").error(), simdjson::SUCCESS) << session.report;
  SCOPED_TRACE(session.report);

  // The bridge object, in place before the page's scripts ran.
  EXPECT_TRUE(flag_at(report, "/bridgePresent"));
  EXPECT_TRUE(flag_at(report, "/bridgeFrozen"));

  // Commands: answers, the shell's errors, the argument errors, a dropped call.
  EXPECT_TRUE(flag_at(report, "/echo/ok"));
  EXPECT_EQ(text_at(report, "/echo/value/text"), "héllo \"world\"");
  EXPECT_EQ(number_at(report, "/echo/value/n"), 1.5);
  EXPECT_FALSE(flag_at(report, "/unknown/ok"));
  EXPECT_EQ(text_at(report, "/unknown/error"), "unknown command `no_such_command`");
  EXPECT_EQ(text_at(report, "/failing/error"), "the fail command failed");
  EXPECT_EQ(text_at(report, "/missingKey/error"), "command needs_id missing required key id");
  EXPECT_EQ(text_at(report, "/wrongType/error"),
            "invalid args `id` for command `needs_id`: expected a string, found a number");
  EXPECT_EQ(text_at(report, "/withId/value"), "found voyager-1");
  EXPECT_EQ(text_at(report, "/dropped/error"), "command `drop` ended without an answer");
  EXPECT_EQ(text_at(report, "/state/value"), "hello from setup");
  EXPECT_EQ(text_at(report, "/version/value"), "9.8.7-test");

  // Events from a worker thread reach every listener still registered.
  EXPECT_EQ(size_at(report, "/events/a"), 1u);
  ASSERT_EQ(size_at(report, "/events/b"), 2u);
  EXPECT_EQ(text_at(report, "/events/b/0/n"), "1");
  EXPECT_EQ(text_at(report, "/events/b/1/n"), "2");
  EXPECT_EQ(text_at(report, "/events/b/1/thread"), "worker");
  EXPECT_TRUE(at(report, "/events/bare").is_null());

  // The policy: the nonce admits the page's script, nothing admits the other.
  EXPECT_TRUE(flag_at(report, "/noncedInlineRan"));
  EXPECT_FALSE(flag_at(report, "/unnoncedInlineRan"));
  EXPECT_GE(size_at(report, "/violations"), 1u);
  EXPECT_TRUE(flag_at(report, "/stylesheetApplied"));
  EXPECT_TRUE(flag_at(report, "/inlineStyleApplied"));
  const auto policy = text_at(report, "/documentPolicy");
  EXPECT_TRUE(policy.starts_with(
      "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'nonce-"))
      << policy;
  EXPECT_EQ(text_at(report, "/documentText").find("__ORBELIN_NONCE__"), std::string::npos);

  // The scheme from inside the page.
  EXPECT_EQ(number_at(report, "/missingStatus"), 404);
  EXPECT_EQ(text_at(report, "/dataType"), "application/json");
  EXPECT_EQ(number_at(report, "/dataBody/answer"), 42);
  EXPECT_FALSE(flag_at(report, "/framedDirectCall/ok"));
  EXPECT_EQ(text_at(report, "/framedDirectCall/error"),
            "the bridge answers only the application's page");

  // The window: its inner size, its minimum, and the page held to its own origin.
  EXPECT_EQ(number_at(report, "/innerSize/0"), 1400);
  EXPECT_EQ(number_at(report, "/innerSize/1"), 900);
  EXPECT_EQ(number_at(report, "/shrunkSize/0"), 900);
  EXPECT_EQ(number_at(report, "/shrunkSize/1"), 600);
  EXPECT_EQ(text_at(report, "/stillHere"), "orbelin://app/index.html");
  EXPECT_EQ(session.opened_externally, std::vector<std::string>{"https://example.org/mission"});
  EXPECT_TRUE(capture.contains(log::Level::warn, "zenvara_app::shell",
                               "Refused navigation to https://example.org/away"));

  EXPECT_TRUE(std::filesystem::exists(kScreenshot) && std::filesystem::file_size(kScreenshot) > 0)
      << "no screenshot at " << kScreenshot;
}

TEST(ShellWindow, AFailingSetupHookEndsTheApplicationWithItsError) {
  Session session;
  const auto outcome = run_page(session, [](AppHandle) -> std::expected<void, std::string> {
    return std::unexpected("no service");
  });
  ASSERT_FALSE(outcome.run.has_value());
  EXPECT_EQ(outcome.run.error().text, "the setup hook failed: no service");
  EXPECT_TRUE(session.report.empty());
}

TEST(ShellWindow, EachRenderingRequestSetsTheViewsAccelerationPolicy) {
  const struct {
    RenderingRequest request;
    WebKitHardwareAccelerationPolicy policy;
    std::string_view logged;
  } cases[] = {
      {RenderingRequest::gpu, default_acceleration_policy(), "Rendering: GPU (ORBELIN_RENDERING=gpu)"},
      {RenderingRequest::software, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
       "Rendering: software (ORBELIN_RENDERING=software)"},
      // Xvfb's GL is Mesa's software rasterizer, or none at all.
      {RenderingRequest::automatic, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, "Rendering: software ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    log::Capture capture;
    auto config = test_config();
    config.rendering = c.request;
    // Read once the choice is logged: a probe of the display's GL may come
    // some time after the window.
    struct Watch {
      log::Capture& capture;
      std::optional<AppHandle> handle;
      std::optional<WebKitHardwareAccelerationPolicy> policy;
      guint source = 0;
    } watch{capture, std::nullopt, std::nullopt};
    App app(
        std::move(config),
        [&watch](AppHandle handle) -> std::expected<void, std::string> {
          watch.handle = handle;
          watch.source = g_timeout_add(
              20,
              [](gpointer data) -> gboolean {
                auto& w = *static_cast<Watch*>(data);
                const auto messages = w.capture.messages("zenvara_app::shell");
                if (std::ranges::none_of(messages, [](const std::string& m) { return m.starts_with("Rendering: "); }))
                  return G_SOURCE_CONTINUE;
                if (auto* view = find_view(); view != nullptr && WEBKIT_IS_WEB_VIEW(view)) {
                  w.policy = webkit_settings_get_hardware_acceleration_policy(
                      webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)));
                }
                w.handle->close_window();
                w.source = 0;
                return G_SOURCE_REMOVE;
              },
              &watch);
          return {};
        },
        [](AppHandle, const CommandRequest&, Responder) { return false; });
    const guint watchdog = g_timeout_add_seconds(
        30,
        [](gpointer data) -> gboolean {
          ADD_FAILURE() << "no rendering choice in time";
          static_cast<App*>(data)->handle().close_window();
          return G_SOURCE_CONTINUE;
        },
        &app);
    const bool ran = app.run().has_value();
    g_source_remove(watchdog);
    if (watch.source != 0) g_source_remove(watch.source);
    ASSERT_TRUE(ran);
    const auto& policy = watch.policy;
    ASSERT_TRUE(policy.has_value()) << "no web view";
    EXPECT_EQ(*policy, c.policy);
    const auto messages = capture.messages("zenvara_app::shell");
    EXPECT_TRUE(std::ranges::any_of(messages, [&](const std::string& m) { return m.starts_with(c.logged); }))
        << fmt::format("{}", fmt::join(messages, "\n"));
  }
}

}  // namespace
}  // namespace zenvara_app::shell
