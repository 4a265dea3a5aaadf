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
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "page/glib_ptr.hpp"
#include "shell/app.hpp"
#include "shell/command_args.hpp"
#include "shell/glib_log.hpp"
#include "shell/rendering.hpp"
#include "shell/web_view_lockdown.hpp"
#include "test_server/server.hpp"
#include "test_support/test_page.hpp"
#include "test_support/web_view.hpp"
#include "zenvara_core/json/writer.hpp"
#include "zenvara_core/log/log.hpp"

namespace zenvara_app::shell {
namespace {

namespace log = zenvara_core::log;

// One fixed path in the build tree, so a picture from an earlier run can still lie there; the
// bridge test deletes it first, and its final existence check then speaks for the current run.
const std::filesystem::path kScreenshot =
    std::filesystem::path(ORBELIN_BINARY_DIR) / "artifacts" / "shell_window.png";

// GLib reads XDG_CONFIG_HOME once per process, so it is set before main: the
// tests point the Downloads folder somewhere of their own through it, never
// through the user's own settings.
const std::filesystem::path kConfigHome = [] {
  // The folder has to exist before any test runs, because the lockdown test writes its
  // user-dirs.dirs straight into it.
  const auto home = std::filesystem::path(ORBELIN_BINARY_DIR) / "window_test_config";
  std::filesystem::create_directories(home);
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  return home;
}();

// The settings shared by the tests that open a window. Several values come back in the
// expectations: the version, the 1400x900 size (also the crop in save_screenshot), the 900x600
// minimum, the origin and the policy text. Change them together. The entry page is left for
// run_page to set.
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

// Responders take an answer as JSON text, so a plain string has to be quoted and escaped first:
// found voyager-1 becomes "found voyager-1" with its quotes.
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
  // Starts true and is combined with &=, so a single command off the loop's thread turns it false
  // for good. setup_on_loop_thread starts false instead, since one call has to prove it.
  bool commands_on_loop_thread = true;
  std::vector<std::thread> workers;
  // Downloads the context started, and how they ended. GTK thread only.
  int downloads_started = 0;
  int downloads_cancelled = 0;
  int downloads_ended = 0;
  // A file a loopback server offers as an attachment, as a catalogue link could.
  std::string served_file;
  // The context menu's items as the shell left them, once one was asked for.
  std::optional<std::vector<std::string>> context_menu;

  ~Session() {
    // Destroying a std::thread that is still joinable ends the process, so the workers are waited
    // for here. The mutex is not taken, and the workers do not need it: they hold copies of the
    // handle and the responder and do not touch the session.
    for (auto& worker : workers) worker.join();
  }
};

void save_screenshot() {
  std::filesystem::create_directories(kScreenshot.parent_path());
  // No window manager under Xvfb: the window sits at the top left of the screen.
  const std::string command =
      fmt::format("import -window root -crop 1400x900+0+0 +repage '{}'", kScreenshot.string());
  // A failure is only logged here, and the command is still answered. The bridge test notices it
  // at its end, when the file it had removed has not come back.
  if (std::system(command.c_str()) != 0) log::warn("window_test", "Screenshot failed: {}", command);
}

// Sends a made-up click straight to the web view's widget, at x and y within the view's window.
// The X pointer does not move, and the press and release follow each other at once. Without a view
// it does nothing.
void click_view(double x, double y, guint button = 1) {
  GtkWidget* view = GTK_WIDGET(testing::find_web_view());
  if (view == nullptr) return;
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
  for (const auto type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    // WebKit opens its context menu on the press alone.
    if (button == 3 && type == GDK_BUTTON_RELEASE) break;
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference to the event's window, so the event needs one of its own;
    // without g_object_ref the view would lose its window's reference with the first click.
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = button;
    // An event made by gdk_event_new has no device, while a real pointer event names one, so the
    // seat's pointer is filled in for handlers that ask for it.
    gdk_event_set_device(event, pointer);
    gtk_widget_event(view, event);
    gdk_event_free(event);
  }
}

// The host side of the test page's commands. A branch may answer at once, hand a copy of the
// responder to a worker that answers later, or drop it. The return value says whether the name is
// known here, not whether the command succeeded: "fail" answers with an error and still returns
// true.
bool handle_command(Session& session, AppHandle app, const CommandRequest& request,
                    Responder respond) {
  // Held until the function returns. std::mutex is not recursive, and run_page's open_external
  // hook locks the same one, so no branch may call something that runs that hook synchronously.
  std::lock_guard lock(session.mutex);
  // A thread owns the default context while it iterates it, so this is true on the thread that
  // runs the GTK loop and false on a worker.
  session.commands_on_loop_thread &= g_main_context_is_owner(g_main_context_default()) != 0;
  const auto& name = request.command;
  if (name == "echo") {
    // The argument text goes back untouched, so the page can compare what it sent with what it
    // gets after both trips through the bridge.
    respond(request.args_json);
  } else if (name == "fail") {
    respond(std::unexpected(std::string("the fail command failed")));
  } else if (name == "needs_id") {
    auto args = CommandArgs::parse(name, request.args_json);
    // An error from parsing and an error from reading the key travel in the same expected, so the
    // page sees CommandArgs' own wording either way. With no id in the arguments that is "command
    // needs_id missing required key id".
    auto id = args ? args->string("id") : std::unexpected(args.error());
    respond(id ? CommandResult(json_text("found " + *id)) : std::unexpected(id.error()));
  } else if (name == "drop") {
    // The responder goes without an answer.
  } else if (name == "state") {
    const auto greeting = app.state().get<std::string>("greeting");
    // A missing entry gets an answer of its own instead of an error; the report's expected "hello
    // from setup" then shows that the value stored by the setup hook was found.
    respond(json_text(greeting ? *greeting : "no state"));
  } else if (name == "emit_from_worker") {
    auto args = CommandArgs::parse(name, request.args_json);
    const std::string n = args ? args->string("n").value_or("?") : "?";
    // The handle and the responder are captured by value because this call returns, and its
    // parameters end, while the thread may still be running. The thread is kept in the session so
    // that it can be joined.
    session.workers.emplace_back([app, respond, n] {
      const auto payload = zenvara_core::json::Writer()
                               .begin_object()
                               .key("n")
                               .string(n)
                               .key("thread")
                               .string("worker")
                               .end_object()
                               .take_text();
      // The event goes out before the answer, so a page that has received the answer knows the
      // emit has already returned. If the emit is refused, its error text becomes the command's
      // error.
      const auto emitted = app.emit("tick", payload);
      respond(emitted ? CommandResult("null") : std::unexpected(emitted.error().text));
    });
  } else if (name == "emit_text") {
    auto args = CommandArgs::parse(name, request.args_json);
    const std::string text = args ? args->string("text").value_or("?") : "?";
    // The event name contains quotes and the payload is whatever text the page sent, so both have
    // to be carried into the page as data, without their characters being read as script.
    const auto emitted = app.emit("odd \"event\"", zenvara_core::json::Writer().string(text).take_text());
    respond(emitted ? CommandResult("null") : std::unexpected(emitted.error().text));
  } else if (name == "emit_null") {
    const auto emitted = app.emit("missions:updated", zenvara_core::json::Writer().null().take_text());
    respond(emitted ? CommandResult("null") : std::unexpected(emitted.error().text));
  } else if (name == "click" || name == "right_click") {
    // A real click, as GTK delivers one: the page's own element.click() has no
    // user gesture, and WebKit refuses a new browsing context without one.
    auto args = CommandArgs::parse(name, request.args_json);
    const auto x = args ? args->string("x") : std::unexpected(args.error());
    const auto y = args ? args->string("y") : std::unexpected(args.error());
    if (!x || !y) {
      respond(std::unexpected(fmt::format("{} needs x and y", name)));
    } else {
      // The coordinates arrive as text, because CommandArgs::string refuses a JSON number; stod
      // turns "12.5" into 12.5. Button 1 is the primary button, and button 3 is the one that opens
      // the context menu.
      click_view(std::stod(*x), std::stod(*y), name == "click" ? 1 : 3);
      respond(std::string("null"));
    }
  } else if (name == "download_from_host") {
    // What the context menu's "Download Linked File" does.
    auto args = CommandArgs::parse(name, request.args_json);
    const auto uri = args ? args->string("uri") : std::unexpected(args.error());
    WebKitWebView* view = testing::find_web_view();
    if (uri && view != nullptr) {
      // The call hands over a reference to the new download, which the pointer gives back at the
      // end of this block. The download's fate is followed by the handlers watch_view connected,
      // not through this object.
      GObjectPtr<WebKitDownload> download(webkit_web_view_download_uri(view, uri->c_str()));
    }
    respond(std::string("null"));
  } else if (name == "served_file") {
    respond(json_text(session.served_file));
  } else if (name == "downloads") {
    // The counters are changed by signal handlers on the GTK thread, and commands run on that
    // thread too, so the three numbers belong to one moment without further locking.
    respond(zenvara_core::json::Writer()
                .begin_object()
                .key("started")
                .number(session.downloads_started)
                .key("cancelled")
                .number(session.downloads_cancelled)
                .key("ended")
                .number(session.downloads_ended)
                .end_object()
                .take());
  } else if (name == "context_menu") {
    zenvara_core::json::Writer menu;
    // Null means that no menu has been asked for yet, and an empty array means a menu without
    // items, so the page can tell waiting from a result.
    if (!session.context_menu) {
      menu.null();
    } else {
      menu.begin_array();
      for (const auto& item : *session.context_menu) menu.string(item);
      menu.end_array();
    }
    respond(menu.take());
  } else if (name == "opened") {
    zenvara_core::json::Writer list;
    list.begin_array();
    for (const auto& uri : session.opened_externally) list.string(uri);
    respond(list.end_array().take());
  } else if (name == "screenshot") {
    // std::system blocks until the import program has ended. On the GTK thread that would stall
    // the very window being captured, so a worker does it and answers afterwards.
    session.workers.emplace_back([respond] {
      save_screenshot();
      respond(std::string("null"));
    });
  } else if (name == "shrink") {
    // Far below the minimum: the window must stop at it.
    GtkWidget* view = GTK_WIDGET(testing::find_web_view());
    // Asks for 300x200 against a minimum of 900x600; the page later reports an inner size of
    // 900x600, the minimum in both directions.
    if (view != nullptr) gtk_window_resize(GTK_WINDOW(gtk_widget_get_toplevel(view)), 300, 200);
    respond(std::string("null"));
  } else if (name == "report") {
    // Kept as raw text and parsed by read_report once the window has closed. A second report would
    // replace the first.
    session.report = request.args_json;
    respond(std::string("null"));
  } else {
    // The responder is left unused, and the shell answers instead: the page gets "unknown command"
    // followed by the name it called.
    return false;
  }
  return true;
}

// Looks up a JSON Pointer in the report: /events/b/1/n is the member n of the second entry of
// events.b. A path that is not there is recorded as a test failure that names it.
simdjson::dom::element at(const simdjson::dom::element& root, std::string_view pointer) {
  simdjson::dom::element value;
  if (root.at_pointer(pointer).get(value) != simdjson::SUCCESS) {
    ADD_FAILURE() << "report has no " << pointer;
  }
  return value;
}

std::string text_at(const simdjson::dom::element& root, std::string_view pointer) {
  std::string_view text;
  // A value of another type gives a text no expectation contains, so the comparison fails and
  // shows the reason.
  if (at(root, pointer).get(text) != simdjson::SUCCESS) return "<not text>";
  return std::string(text);
}

bool flag_at(const simdjson::dom::element& root, std::string_view pointer) {
  bool flag = false;
  // Checked on its own for the sake of EXPECT_FALSE callers: a flag of the wrong type would
  // otherwise read as false and pass.
  EXPECT_EQ(at(root, pointer).get(flag), simdjson::SUCCESS) << pointer;
  return flag;
}

double number_at(const simdjson::dom::element& root, std::string_view pointer) {
  double number = -1;
  EXPECT_EQ(at(root, pointer).get(number), simdjson::SUCCESS) << pointer;
  return number;
}

// Zero for anything that is not an array. The callers all expect at least one entry, so the wrong
// type fails their check.
std::size_t size_at(const simdjson::dom::element& root, std::string_view pointer) {
  simdjson::dom::array array;
  if (at(root, pointer).get(array) != simdjson::SUCCESS) return 0;
  return array.size();
}

// Fails the test and closes the window when the application still runs after
// `limit` (and again each `limit` after that): a page or view that never gets
// where the test waits for must not hang it.
class Watchdog {
 public:
  Watchdog(App& app, std::chrono::seconds limit, std::string failure) : app_(app), failure_(std::move(failure)) {
    // The timer sits on the default main context, so it fires on the thread running the GTK loop,
    // where closing the window is in order. It holds a bare pointer to this object, so the object
    // must stay in place until the destructor has removed the source.
    source_ = g_timeout_add_seconds(
        static_cast<guint>(limit.count()),
        [](gpointer data) -> gboolean {
          auto& self = *static_cast<Watchdog*>(data);
          ADD_FAILURE() << self.failure_;
          self.app_.handle().close_window();
          // Staying installed keeps the source id valid for the g_source_remove in the destructor,
          // which would otherwise complain about an unknown id. It also repeats the close request
          // if the first one did not end the loop.
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  ~Watchdog() { g_source_remove(source_); }
  // A copy would remove the same source a second time, while the callback went on pointing at the
  // first object.
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  App& app_;
  std::string failure_;
  guint source_ = 0;
};

// The page's report, read into `report`; a failure when the page never
// reported, sent what is not JSON, or reported that its checks crashed.
::testing::AssertionResult read_report(const Session& session, simdjson::dom::parser& parser,
                                       simdjson::dom::element& report) {
  // An empty report is told apart before parsing, so that a silent page is not described as bad
  // JSON. On success `report` points into memory owned by `parser`, so the caller must keep the
  // parser alive and must not parse with it again while reading.
  if (session.report.empty()) return ::testing::AssertionFailure() << "the page never reported";
  if (parser.parse(session.report).get(report) != simdjson::SUCCESS) {
    return ::testing::AssertionFailure() << "not JSON: " << session.report;
  }
  // The presence of the key decides, whatever its value is.
  if (report.at_key("crashed").error() == simdjson::SUCCESS) {
    return ::testing::AssertionFailure() << "crashed: " << session.report;
  }
  return ::testing::AssertionSuccess();
}

// How the run itself ended, and what an emit tried after it returned.
struct Outcome {
  std::expected<void, ShellError> run;
  std::expected<void, EmitError> emit_after_close;
};

// Runs the window with the test page until the page closes it.
Outcome run_page(Session& session, SetupHook setup, std::string entry = "index.html") {
  auto config = test_config();
  config.page.entry = std::move(entry);
  // This hook and the command handler keep a reference to the session. It belongs to the caller
  // and outlives the App, which ends with this function.
  config.open_external = [&session](const std::string& uri) {
    std::lock_guard lock(session.mutex);
    session.opened_externally.push_back(uri);
  };
  App app(std::move(config), std::move(setup),
          [&session](AppHandle handle, const CommandRequest& request, Responder respond) {
            return handle_command(session, std::move(handle), request, std::move(respond));
          });
  Outcome outcome;
  {
    // The inner block ends the watchdog as soon as run returns. It covers the time in which the
    // loop runs, and its timer is gone before the emit below.
    const Watchdog watchdog(app, std::chrono::seconds{90}, "the page did not close the window in time");
    outcome.run = app.run();
  }
  // The loop has ended by now, so this emit must be refused; the bridge test checks the error it
  // gets.
  outcome.emit_after_close = app.handle().emit("tick", zenvara_core::json::Writer().null().take_text());
  return outcome;
}

TEST(ShellWindow, PageAndHostTalkThroughTheBridgeUntilThePageClosesTheWindow) {
  std::filesystem::remove(kScreenshot);
  // Set up before the run, so that the warnings logged while the page is working are in it when
  // they are looked for afterwards.
  log::Capture capture;
  Session session;
  const auto outcome =
      run_page(session, [&session](AppHandle handle) -> std::expected<void, std::string> {
        std::lock_guard lock(session.mutex);
        ++session.setup_calls;
        session.setup_on_loop_thread = g_main_context_is_owner(g_main_context_default()) != 0;
        // Stored under the name that the "state" command asks for, which ties the setup hook to
        // the answer checked in the report.
        handle.state().manage("greeting", std::make_shared<std::string>("hello from setup"));
        return {};
      });

  ASSERT_TRUE(outcome.run.has_value()) << outcome.run.error().text;
  EXPECT_EQ(session.setup_calls, 1);
  EXPECT_TRUE(session.setup_on_loop_thread);
  EXPECT_TRUE(session.commands_on_loop_thread);
  // An ASSERT, because error() on the next line may only be called when there is no value.
  ASSERT_FALSE(outcome.emit_after_close.has_value());
  EXPECT_EQ(outcome.emit_after_close.error().text, "the window is closed");

  simdjson::dom::parser parser;
  simdjson::dom::element report;
  ASSERT_TRUE(read_report(session, parser, report));
  SCOPED_TRACE(session.report);

  // The bridge object, in place before the page's scripts ran.
  EXPECT_TRUE(flag_at(report, "/bridgePresent"));
  EXPECT_TRUE(flag_at(report, "/bridgeFrozen"));

  // Commands: answers, the shell's errors, the argument errors, a dropped call.
  EXPECT_TRUE(flag_at(report, "/echo/ok"));
  // Quotes and a letter outside ASCII show that the text survives escaping and encoding in both
  // directions; 1.5 does the same for a number that is not whole.
  EXPECT_EQ(text_at(report, "/echo/value/text"), "héllo \"world\"");
  EXPECT_EQ(number_at(report, "/echo/value/n"), 1.5);
  EXPECT_FALSE(flag_at(report, "/unknown/ok"));
  EXPECT_EQ(text_at(report, "/unknown/error"), "unknown command `no_such_command`");
  // The characters / ? # and % have a meaning in a URI, yet the name has to come back whole:
  // neither cut off nor decoded.
  EXPECT_EQ(text_at(report, "/unknownOddName/error"), "unknown command `no such/command?#%`");
  EXPECT_EQ(text_at(report, "/failing/error"), "the fail command failed");
  EXPECT_EQ(text_at(report, "/missingKey/error"), "command needs_id missing required key id");
  EXPECT_EQ(text_at(report, "/wrongType/error"),
            "invalid args `id` for command `needs_id`: expected a string, found a number");
  EXPECT_EQ(text_at(report, "/withId/value"), "found voyager-1");
  // The "drop" branch returned true and let its responder go. The last copy to disappear has to
  // settle the call with this error, or the page would wait without end.
  EXPECT_EQ(text_at(report, "/dropped/error"), "command `drop` ended without an answer");
  EXPECT_EQ(text_at(report, "/state/value"), "hello from setup");
  EXPECT_EQ(text_at(report, "/version/value"), "9.8.7-test");

  // Events from a worker thread reach every listener still registered.
  EXPECT_EQ(size_at(report, "/events/a"), 1u);
  // An ASSERT, because the lines below index both entries. Their n is compared as text, since
  // emit_from_worker writes it with string().
  ASSERT_EQ(size_at(report, "/events/b"), 2u);
  EXPECT_EQ(text_at(report, "/events/b/0/n"), "1");
  EXPECT_EQ(text_at(report, "/events/b/1/n"), "2");
  EXPECT_EQ(text_at(report, "/events/b/1/thread"), "worker");
  EXPECT_TRUE(at(report, "/events/bare").is_null());
  EXPECT_TRUE(flag_at(report, "/events/hostileIntact"));
  EXPECT_FALSE(flag_at(report, "/events/pwned"));

  // The policy: the nonce admits the page's script, nothing admits the other.
  EXPECT_TRUE(flag_at(report, "/noncedInlineRan"));
  EXPECT_FALSE(flag_at(report, "/unnoncedInlineRan"));
  EXPECT_GE(size_at(report, "/violations"), 1u);
  EXPECT_TRUE(flag_at(report, "/stylesheetApplied"));
  EXPECT_TRUE(flag_at(report, "/inlineStyleApplied"));
  // The stylesheet's font stack, narrowed by the host to this machine's faces.
  EXPECT_EQ(text_at(report, "/testStack"), "monospace");
  // The nonce differs from load to load, so the policy is compared up to where it begins.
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
  // A missing token and a wrong one are refused alike, with the same status and the same text.
  for (const auto* call : {"/untokenedCall", "/wronglyTokenedCall"}) {
    EXPECT_EQ(number_at(report, std::string(call) + "/status"), 403) << call;
    EXPECT_EQ(text_at(report, std::string(call) + "/text"), "the bridge answers only the application's page") << call;
  }
  EXPECT_TRUE(capture.contains(log::Level::warn, "zenvara_app::shell",
                               "Refused a bridge call from outside the page's bridge (top document orbelin://app/index.html)"));

  // The window: its inner size, its minimum, and the page held to its own origin.
  EXPECT_EQ(number_at(report, "/innerSize/0"), 1400);
  EXPECT_EQ(number_at(report, "/innerSize/1"), 900);
  EXPECT_EQ(number_at(report, "/shrunkSize/0"), 900);
  EXPECT_EQ(number_at(report, "/shrunkSize/1"), 600);
  EXPECT_EQ(text_at(report, "/stillHere"), "orbelin://app/index.html");
  // Equality with a list of one shows two things: the mission link was handed out exactly once,
  // and the refused /away address was not handed out at all.
  EXPECT_EQ(session.opened_externally, std::vector<std::string>{"https://example.org/mission"});
  EXPECT_TRUE(capture.contains(log::Level::warn, "zenvara_app::shell",
                               "Refused navigation to https://example.org/away"));

  EXPECT_TRUE(std::filesystem::exists(kScreenshot) && std::filesystem::file_size(kScreenshot) > 0)
      << "no screenshot at " << kScreenshot;
}

TEST(ShellWindow, AFailingSetupHookEndsTheApplicationWithItsError) {
  Session session;
  const auto outcome = run_page(session, [](AppHandle) -> std::expected<void, std::string> {
    // The run is expected to return this text behind the shell's own prefix. The page must not
    // have got as far as reporting, so the session's report stays empty.
    return std::unexpected("no service");
  });
  ASSERT_FALSE(outcome.run.has_value());
  EXPECT_EQ(outcome.run.error().text, "the setup hook failed: no service");
  EXPECT_TRUE(session.report.empty());
}

std::string menu_item_name(WebKitContextMenuItem* item) {
  // Asked first because a separator has no stock action that would describe it. An item without a
  // name below keeps its action number, so an unexpected one can be recognised in the failed
  // comparison.
  if (webkit_context_menu_item_is_separator(item)) return "separator";
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK: return "open link";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW: return "open link in new window";
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK: return "download linked file";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD: return "copy link";
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return "inspect element";
    default: return fmt::format("action {}", static_cast<int>(webkit_context_menu_item_get_stock_action(item)));
  }
}

// Watches, beside the shell, what the view does with downloads and context
// menus. Connected after the shell's own handlers, so it sees their outcome.
void watch_view(Session& session) {
  auto* view = testing::find_web_view();
  ASSERT_NE(view, nullptr);
  // Connected on the context rather than the view, so that downloads count whichever way they
  // began: from a link, a response or the API. The plus sign turns the lambda into the function
  // pointer that G_CALLBACK needs, which is why the session travels through `data`.
  g_signal_connect(
      webkit_web_view_get_context(view), "download-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer data) {
        auto& watched = *static_cast<Session*>(data);
        ++watched.downloads_started;
        g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer data) {
                           // Only cancellations are counted. A download that failed for another
                           // reason, such as a lost connection, leaves this count below
                           // downloads_started, and the test's comparison with 3 fails.
                           if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                                               WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
                             ++static_cast<Session*>(data)->downloads_cancelled;
                           }
                         }),
                         data);
        // WebKit emits "finished" after a failure as well as after a success, so this counts ends
        // of either kind and says nothing about a written file.
        g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                           ++static_cast<Session*>(data)->downloads_ended;
                         }),
                         data);
      }),
      &session);
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer data) -> gboolean {
                     // The names are copied out because the menu belongs to WebKit and is only
                     // borrowed during this call. The list is stored whole, so a later menu
                     // replaces an earlier one.
                     std::vector<std::string> items;
                     for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
                       items.push_back(menu_item_name(WEBKIT_CONTEXT_MENU_ITEM(item->data)));
                     }
                     static_cast<Session*>(data)->context_menu = std::move(items);
                     return TRUE;  // recorded, not shown: no menu grabs the pointer
                   }),
                   &session);
}

// Looks into subfolders too and lists them as entries, so an empty result means that nothing at
// all was created.
std::vector<std::string> files_under(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    files.push_back(entry.path().string());
  }
  return files;
}

TEST(ShellWindow, TheViewRefusesDownloadsPermissionsAndEngineFeaturesThePageDoesNotUse) {
  // An empty Downloads folder of the test's own, where WebKit would save.
  GCharPtr made(g_dir_make_tmp("orbelin-downloads-XXXXXX", nullptr));
  ASSERT_NE(made, nullptr);
  const std::filesystem::path downloads(made.get());
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before GLib is told to read it again.
  std::ofstream(kConfigHome / "user-dirs.dirs", std::ios::trunc)
      << "XDG_DOWNLOAD_DIR=\"" << downloads.string() << "\"\n";
  // GLib keeps the special folders it has looked up, so without this call a Downloads folder read
  // earlier in the process would stay in use.
  g_reload_user_special_dirs_cache();
  // Everything said later about written files rests on this: if WebKit saved somewhere else, an
  // empty folder here would prove nothing.
  ASSERT_STREQ(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), downloads.c_str());

  test_server::Server server([](const test_server::Request&) {
    auto response = test_server::Response::text("A file its server names.\n");
    // An attachment is to be saved instead of shown, so following a link to this server leads to a
    // download. The answer is the same for any path.
    response.headers.emplace_back("Content-Disposition", "attachment; filename=\"server-named.txt\"");
    return response;
  });

  log::Capture capture;
  Session session;
  session.served_file = server.url("/server-named.txt");
  // Both start at the value that a release build with a usable sandbox must not end with, so a
  // setup hook that read nothing would not pass there.
  bool developer_extras = true;
  bool sandboxed = false;
  std::vector<std::pair<std::string, bool>> settings;
  const auto outcome = run_page(
      session,
      [&](AppHandle) -> std::expected<void, std::string> {
        // The view already exists when the setup hook runs. Connecting here puts the watching
        // handlers in place before the page's report is in.
        watch_view(session);
        auto* view = testing::find_web_view();
        sandboxed = webkit_web_context_get_sandbox_enabled(webkit_web_view_get_context(view)) != 0;
        WebKitSettings* read = webkit_web_view_get_settings(view);
        developer_extras = webkit_settings_get_enable_developer_extras(read);
        // The values are copied while the view exists, since they are compared after the window
        // has closed. They are gathered by name so that a failure says which setting was left on.
        settings = {
            {"allow-file-access-from-file-urls", webkit_settings_get_allow_file_access_from_file_urls(read)},
            {"allow-universal-access-from-file-urls",
             webkit_settings_get_allow_universal_access_from_file_urls(read)},
            {"javascript-can-open-windows-automatically",
             webkit_settings_get_javascript_can_open_windows_automatically(read)},
            {"javascript-can-access-clipboard", webkit_settings_get_javascript_can_access_clipboard(read)},
            {"enable-webgl", webkit_settings_get_enable_webgl(read)},
            {"enable-webaudio", webkit_settings_get_enable_webaudio(read)},
            {"enable-media-stream", webkit_settings_get_enable_media_stream(read)},
            {"enable-webrtc", webkit_settings_get_enable_webrtc(read)},
            {"enable-encrypted-media", webkit_settings_get_enable_encrypted_media(read)},
            {"enable-mediasource", webkit_settings_get_enable_mediasource(read)},
        };
        return {};
      },
      "lockdown.html");
  ASSERT_TRUE(outcome.run.has_value()) << outcome.run.error().text;

  // The settings, read back from the view.
  for (const auto& [name, value] : settings) EXPECT_FALSE(value) << name;
#ifdef NDEBUG
  // NDEBUG marks a release build, the kind in which the developer extras have to be off.
  EXPECT_FALSE(developer_extras);
#else
  EXPECT_TRUE(developer_extras);
#endif

  // The sandbox is on exactly where bubblewrap can run, and the log says which.
  const SandboxSupport support = probe_sandbox();
  // The expectation comes from running the probe again on this machine, so the test holds with and
  // without a working bubblewrap; the reason explains a mismatch.
  EXPECT_EQ(sandboxed, support.usable) << support.reason;
  if (support.usable) {
    EXPECT_TRUE(capture.contains(log::Level::info, "zenvara_app::shell",
                                 "The page's web process runs in the bubblewrap sandbox"));
  } else {
    EXPECT_TRUE(capture.contains(log::Level::warn, "zenvara_app::shell",
                                 "The page's web process runs without a sandbox: " + support.reason));
  }

  simdjson::dom::parser parser;
  simdjson::dom::element report;
  ASSERT_TRUE(read_report(session, parser, report));
  SCOPED_TRACE(session.report);

  // The same, seen from inside the page.
  // (WebKitGTK 2.50 keeps the MediaSource constructor whatever the setting
  // says, so only its managed form is looked for here.)
  for (const char* feature :
       {"webgl", "webAudio", "mediaStream", "webRtc", "encryptedMedia", "managedMediaSource"}) {
    EXPECT_FALSE(flag_at(report, std::string("/features/") + feature)) << feature;
  }
  EXPECT_FALSE(flag_at(report, "/scriptOpenedWindow"));
  EXPECT_FALSE(flag_at(report, "/pasted"));

  // Every permission request is denied.
  EXPECT_EQ(text_at(report, "/geolocation"), "denied");
  EXPECT_TRUE(capture.contains(log::Level::warn, "zenvara_app::shell", "Denied a permission request (Geolocation)"));
  const auto notification = text_at(report, "/notification");
  EXPECT_TRUE(notification == "denied" || notification == "absent") << notification;

  // Every download was cancelled, and nothing was written.
  EXPECT_EQ(number_at(report, "/downloads/started"), 3);
  EXPECT_EQ(number_at(report, "/downloads/cancelled"), 3);
  EXPECT_EQ(files_under(downloads), std::vector<std::string>{});
  EXPECT_TRUE(capture.contains(log::Level::warn, "zenvara_app::shell",
                               "Refused a download of orbelin://app/frame.html"));
  EXPECT_TRUE(capture.contains(log::Level::warn, "zenvara_app::shell",
                               "Refused a download of " + session.served_file));

  // The context menu on a link keeps what stays inside the page.
  ASSERT_GT(size_at(report, "/contextMenu"), 0u);
  std::vector<std::string> menu;
  for (auto item : at(report, "/contextMenu").get_array()) menu.emplace_back(item.get_string().value());
  // The exact list in its order: a download, new-window or inspect item that stayed, or a
  // separator left behind, would appear as an extra entry.
  EXPECT_EQ(menu, (std::vector<std::string>{"open link", "copy link"}));

  EXPECT_EQ(text_at(report, "/stillHere"), "orbelin://app/lockdown.html");
  std::filesystem::remove_all(downloads);
}

TEST(ShellWindow, EachRenderingRequestSetsTheViewsAccelerationPolicy) {
  // Each case pairs a request with the policy the view must end up with and the start of the log
  // line. The automatic case stops at the opening bracket, because the reason after it depends on
  // the machine's GL.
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
    // A new capture for each case, so that the "Rendering: " line of the case before cannot end
    // the wait or satisfy the final check.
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
    // Declared after `watch`, so it is destroyed first; the setup hook and the timer refer to
    // `watch` and need it for as long as the application exists.
    App app(
        std::move(config),
        [&watch](AppHandle handle) -> std::expected<void, std::string> {
          watch.handle = handle;
          // Asks every 20 ms on the GTK loop whether the choice has been logged. Reading the
          // policy right here in the setup hook could come before a probe had finished, and give
          // the value from before the choice.
          watch.source = g_timeout_add(
              20,
              [](gpointer data) -> gboolean {
                auto& w = *static_cast<Watch*>(data);
                const auto messages = w.capture.messages("zenvara_app::shell");
                if (std::ranges::none_of(messages, [](const std::string& m) { return m.starts_with("Rendering: "); }))
                  return G_SOURCE_CONTINUE;
                if (auto* view = testing::find_web_view(); view != nullptr) {
                  // Read before the window is asked to close, while the view is still there. If no
                  // view is found the optional stays empty, which fails the test with "no web
                  // view".
                  w.policy = webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view));
                }
                w.handle->close_window();
                // Returning G_SOURCE_REMOVE ends the timer, so its id is cleared here to keep the
                // code after the run from removing it a second time.
                w.source = 0;
                return G_SOURCE_REMOVE;
              },
              &watch);
          return {};
        },
        [](AppHandle, const CommandRequest&, Responder) { return false; });
    // The timer above goes on until a "Rendering: " line appears, so this is what ends the run
    // when none does.
    const Watchdog watchdog(app, std::chrono::seconds{30}, "no rendering choice in time");
    const bool ran = app.run().has_value();
    // When the watchdog closed the window instead, the timer is still pending and points at this
    // pass's `watch`. It is removed before the ASSERTs, which may leave the function; that is why
    // the result of the run is first kept in a bool.
    if (watch.source != 0) g_source_remove(watch.source);
    ASSERT_TRUE(ran);
    const auto& policy = watch.policy;
    ASSERT_TRUE(policy.has_value()) << "no web view";
    EXPECT_EQ(*policy, c.policy);
    const auto messages = capture.messages("zenvara_app::shell");
    // Compared by prefix over all messages, since the shell logs other lines as well; on failure
    // they are printed in full.
    EXPECT_TRUE(std::ranges::any_of(messages, [&](const std::string& m) { return m.starts_with(c.logged); }))
        << fmt::format("{}", fmt::join(messages, "\n"));
  }
}

}  // namespace
}  // namespace zenvara_app::shell
