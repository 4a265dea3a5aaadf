#include "shell/app.hpp"

#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "page/content_policy.hpp"
#include "page/glib_ptr.hpp"
#include "page/page_assets.hpp"
#include "shell/app_core.hpp"
#include "shell/bridge_channel.hpp"
#include "shell/bridge_script.hpp"
#include "shell/desktop_notifications.hpp"
#include "shell/log_target.hpp"
#include "shell/main_thread.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/page_scheme.hpp"
#include "shell/recovery_policy.hpp"
#include "shell/rendering.hpp"
#include "shell/single_instance.hpp"
#include "shell/web_view_lockdown.hpp"
#include "zenvara_core/http/client.hpp"
#include "zenvara_core/json/writer.hpp"
#include "zenvara_core/log/log.hpp"

namespace zenvara_app::shell {
namespace {


// Addresses the page names may carry credentials; log lines never do.
std::string for_log(std::string_view uri) {
  return zenvara_core::http::loggable_url(uri);
}

void open_in_browser(GtkWindow* parent, const std::string& uri) {
  GError* raw = nullptr;
  // GTK fills raw only on failure; GErrorPtr then owns the error and frees it after the log line.
  if (!gtk_show_uri_on_window(parent, uri.c_str(), GDK_CURRENT_TIME, &raw)) {
    GErrorPtr error(raw);
    zenvara_core::log::warn(kLogTarget, "Unable to open {} in the browser: {}", for_log(uri),
                            error ? error->message : "unknown error");
  }
}

// The caller owns the list and the pixbufs in it. An icon that fails is logged and left out, and
// the rest keep the order of the paths. With no bundle, or if no icon loads, the result is null,
// which is GLib's empty list.
GList* load_icons(const AppConfig& config) {
  GList* icons = nullptr;
  if (config.icon_bundle == nullptr) return icons;
  for (const auto& path : config.icon_paths) {
    GError* raw = nullptr;
    auto stream = adopt(g_resource_open_stream(config.icon_bundle, path.c_str(),
                                               G_RESOURCE_LOOKUP_FLAGS_NONE, &raw));
    // Without a stream this call is skipped and raw keeps the first error; with one, raw is still
    // null, as GLib requires of an error passed in. So one GErrorPtr serves both steps.
    GdkPixbuf* pixbuf = stream ? gdk_pixbuf_new_from_stream(stream.get(), nullptr, &raw) : nullptr;
    GErrorPtr error(raw);
    if (pixbuf == nullptr) {
      zenvara_core::log::warn(kLogTarget, "Window icon {} not loaded: {}", path,
                              error ? error->message : "unknown error");
      continue;
    }
    icons = g_list_append(icons, pixbuf);
  }
  return icons;
}

}  // namespace

struct App::Impl {
  Impl(AppConfig config, SetupHook setup_hook, CommandHandler command_handler)
      : core(std::make_shared<detail::AppCore>(std::move(config))),
        setup(std::move(setup_hook)),
        commands(std::move(command_handler)) {
    const auto& page = core->config.page;
    auto page_scheme = std::make_shared<PageScheme>(page::PageAssets(page.bundle, page.root, page.entry),
                                                    page.policy, page.origin);
    // Now, while GTK and the web process start: the first document waits for it.
    page_scheme->narrow_font_stacks();
    scheme = std::move(page_scheme);
  }

  // The flag goes first, so that a probe result still queued does nothing when it runs. The join
  // may have to wait for the probe, but destroying a joinable std::thread would end the process.
  // The window goes while the members its destroy handler clears still exist.
  ~Impl() {
    *alive = false;
    if (gl_probe.joinable()) gl_probe.join();
    if (core->window != nullptr) gtk_widget_destroy(GTK_WIDGET(core->window));
  }

  void activate(GtkApplication* application);
  void create_window(GtkApplication* application);
  void run_setup();
  void configure_rendering(WebKitWebView* view);
  void settle_rendering(WebKitWebView* view, const RenderingChoice& choice);
  void set_rendering(WebKitWebView* view, RenderingMode mode);
  void recover(WebKitWebView* view, WebKitWebProcessTerminationReason reason);
  GtkWidget* create_stopped_page();
  void show_stopped_page(std::string_view reason);
  void reload_page(WebKitWebView* view);
  gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void open_external(const std::string& uri);

  std::shared_ptr<detail::AppCore> core;
  SetupHook setup;
  CommandHandler commands;
  std::shared_ptr<const PageScheme> scheme;
  GObjectPtr<GtkApplication> application;
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitUserContentManager> content;
  // Made with the window; goes before the content manager it listens to.
  std::optional<BridgeChannel> bridge;
  // Set when the setup hook fails; run() returns it ahead of any exit status.
  std::optional<std::string> failure;
  bool ran = false;
  // The mode last applied. It starts as gpu, so an automatic start, which begins in software,
  // already counts as a change.
  RenderingMode rendering = RenderingMode::gpu;
  // Set once the web process ended too often: no later probe undoes it.
  bool software_after_ends = false;
  // The recent ends as judge_process_end last returned them. A change of mode or a reload asked
  // for by the user empties the list.
  std::vector<std::chrono::steady_clock::time_point> process_ends;
  // The window's content: the view ("page"), or the message that the page
  // is no longer reloaded ("stopped"). Owned by the window.
  GtkStack* content_stack = nullptr;
  // Both are set by create_stopped_page and cleared together with content_stack, so after the
  // window is built one null check on the stack covers all three.
  GtkLabel* stopped_reason = nullptr;
  GtkWidget* reload_button = nullptr;
  std::thread gl_probe;
  // Work posted to the GTK thread finds the shell gone when this is false.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// Emitted at the first start, and again when a later launch passes its activation to this
// instance. An open window is only raised then, and the setup hook does not run a second time. The
// hook comes after the window, so its handle refers to a core that already has a view.
void App::Impl::activate(GtkApplication* gtk_application) {
  if (core->window != nullptr) {
    zenvara_core::log::info(kLogTarget, "Started again: bringing the window forward");
    gtk_window_present(core->window);
    return;
  }
  create_window(gtk_application);
  run_setup();
}

void App::Impl::create_window(GtkApplication* gtk_application) {
  const AppConfig& config = core->config;
  const page::PageOrigin& origin = config.page.origin;

  // Ephemeral: the page keeps no cache, cookies or storage on the disk.
  context = adopt(webkit_web_context_new_ephemeral());
  // Before anything starts the web process: the sandbox cannot be turned on later.
  enable_sandbox_where_possible(context.get());
  refuse_downloads(context.get());
  // The bridge's calls come as requests of the page's own scheme.
  PageScheme::install(scheme, context.get(), [this](WebKitURISchemeRequest* request) {
    return bridge && bridge->handle_request(request);
  });

  content = adopt(webkit_user_content_manager_new());
  bridge.emplace(core, commands, content.get());
  bridge->install(true, rendering);
  core->bridge = &*bridge;

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                            "user-content-manager", content.get(), nullptr));
  apply_page_settings(webkit_web_view_get_settings(view));
  guard_view(view);
  g_signal_connect(view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                     return static_cast<Impl*>(self)->decide_policy(decision, type);
                   }),
                   this);
  g_signal_connect(view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     zenvara_core::log::warn(kLogTarget, "Refused a new window");
                     return nullptr;
                   }),
                   nullptr);
  configure_rendering(view);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                  gpointer self) { static_cast<Impl*>(self)->recover(view, reason); }),
                   this);
  g_signal_connect(view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                  gpointer) -> gboolean {
                     zenvara_core::log::warn(kLogTarget, "Loading {} failed: {}",
                                             for_log(uri != nullptr ? uri : ""),
                                             error != nullptr ? error->message : "unknown error");
                     return FALSE;
                   }),
                   nullptr);

  const WindowConfig& options = config.window;
  GtkWidget* window = gtk_application_window_new(gtk_application);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  gtk_window_set_role(GTK_WINDOW(window), options.label.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
  // On the view, not the window: the limit is on the inner area, whatever
  // the decorations take.
  gtk_widget_set_size_request(GTK_WIDGET(view), options.min_width, options.min_height);
  gtk_window_set_resizable(GTK_WINDOW(window), options.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), options.decorated);
  if (options.centered) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  if (GList* icons = load_icons(config)) {
    gtk_window_set_icon_list(GTK_WINDOW(window), icons);
    g_list_free_full(icons, g_object_unref);
  }
  GtkWidget* stack = gtk_stack_new();
  content_stack = GTK_STACK(stack);
  gtk_stack_add_named(content_stack, GTK_WIDGET(view), "page");
  gtk_stack_add_named(content_stack, create_stopped_page(), "stopped");
  gtk_container_add(GTK_CONTAINER(window), stack);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     impl->content_stack = nullptr;
                     impl->stopped_reason = nullptr;
                     impl->reload_button = nullptr;
                     auto& core = *impl->core;
                     core.window_open.store(false, std::memory_order_release);
                     core.window = nullptr;
                     core.view = nullptr;
                     core.bridge = nullptr;
                   }),
                   this);

  core->window = GTK_WINDOW(window);
  core->view = view;
  core->window_open.store(true, std::memory_order_release);
  webkit_web_view_load_uri(view, origin.url(config.page.entry).c_str());
  gtk_widget_show_all(window);
  gtk_stack_set_visible_child_name(content_stack, "page");
  gtk_window_present(GTK_WINDOW(window));
}

// Plain GTK, not a page: what shows when the page itself cannot.
GtkWidget* App::Impl::create_stopped_page() {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_container_set_border_width(GTK_CONTAINER(box), 24);
  // Blank until show_stopped_page fills it in, just before the stack turns to this child.
  GtkWidget* reason = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(reason), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(reason), 60);
  gtk_label_set_justify(GTK_LABEL(reason), GTK_JUSTIFY_CENTER);
  gtk_label_set_selectable(GTK_LABEL(reason), TRUE);
  GtkWidget* button = gtk_button_new_with_label("Reload");
  gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
  g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     // The view stays in the stack behind this page, so it can be loaded again.
                     // The pointer is null once the window is destroyed.
                     if (impl->core->view != nullptr) impl->reload_page(impl->core->view);
                   }),
                   this);
  gtk_box_pack_start(GTK_BOX(box), reason, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  stopped_reason = GTK_LABEL(reason);
  reload_button = button;
  return box;
}

void App::Impl::show_stopped_page(std::string_view reason) {
  // The window is gone, and the label and the button with it.
  if (content_stack == nullptr) return;
  gtk_label_set_text(stopped_reason, std::string(reason).c_str());
  gtk_stack_set_visible_child_name(content_stack, "stopped");
  gtk_widget_grab_focus(reload_button);
  // Shown at once, not only after a key press: Enter or Space reloads.
  if (core->window != nullptr) gtk_window_set_focus_visible(core->window, TRUE);
}

// A fresh load asks for the catalogue and trajectories and listens for
// events as at start, with a new token, so that nothing of an ended page
// can speak for the new one.
void App::Impl::reload_page(WebKitWebView* view) {
  // The button comes here with "stopped" on show, recover() with "page" on show. The count must
  // survive the second case: recover() has just stored it and compares against it at the next end.
  if (content_stack != nullptr && g_strcmp0(gtk_stack_get_visible_child_name(content_stack), "page") != 0) {
    // Asked for by the user: the count of ends starts afresh.
    process_ends.clear();
    gtk_stack_set_visible_child_name(content_stack, "page");
    gtk_widget_grab_focus(GTK_WIDGET(view));
  }
  // Before the load below, because the new document takes its mode from the bridge as it starts.
  bridge->install(true, rendering);
  zenvara_core::log::info(kLogTarget, "Reloading the page");
  // The address the page had, fragment and all: the view it records there
  // (mission, instant, Details) comes back. Anything else loads the entry.
  const auto& page = core->config.page;
  // The string belongs to the view and may change once a load begins, so it is copied into address
  // first. It can be null if nothing was loaded.
  const char* current = webkit_web_view_get_uri(view);
  const std::string address =
      current != nullptr && page.origin.contains(current) ? std::string(current) : page.origin.url(page.entry);
  webkit_web_view_load_uri(view, address.c_str());
}

// Probing the GL starts its driver, which with a software one takes a good
// part of a second: on a worker, while the window and the page start in
// software (the right mode wherever the probe will say so).
void App::Impl::configure_rendering(WebKitWebView* view) {
  const RenderingRequest request = core->config.rendering;
  if (request != RenderingRequest::automatic) {
    // An explicit request needs no probe: an error stands in for the renderer's name, and the mode
    // is settled before the first load.
    settle_rendering(view, choose_rendering(request, std::unexpected(std::string("not probed"))));
    return;
  }
  // Provisional. If the probe leads to gpu, set_rendering sees a change and tells the page; if it
  // leads to software, the same settings are applied again and only the log line is new.
  set_rendering(view, RenderingMode::software);
  const auto x_display = default_x11_display_name();
  if (!x_display) {
    // Without an X11 display name there is nothing to hand to a worker, so the probe runs here and
    // the window waits for it.
    settle_rendering(view, choose_rendering(request, probe_gl_renderer()));
    return;
  }
  // The worker uses no member of Impl; it only passes the pointer on to the posted work, which
  // checks alive before using it. The flag is held through a copied shared_ptr, so it can still be
  // read after Impl is destroyed. core->view is looked up when the work runs and may be null if
  // the window has closed, which set_rendering allows for.
  gl_probe = std::thread([this, name = *x_display, alive = alive] {
    auto renderer = probe_x11_gl_renderer(name);
    post_to_main([this, alive, renderer = std::move(renderer)] {
      if (*alive) settle_rendering(core->view, choose_rendering(RenderingRequest::automatic, renderer));
    });
  });
}

void App::Impl::settle_rendering(WebKitWebView* view, const RenderingChoice& choice) {
  // A probe may answer after repeated ends have forced software; its answer is then dropped
  // without a log line.
  if (software_after_ends) return;
  set_rendering(view, choice.mode);
  zenvara_core::log::info(kLogTarget, "Rendering: {} ({})", rendering_mode_name(rendering),
                          choice.reason);
}

// The page paces its animations by the mode (a frame costs far more in
// software): the next load reads it from the bridge, the page on show
// hears of the switch.
void App::Impl::set_rendering(WebKitWebView* view, RenderingMode mode) {
  const bool changed = mode != rendering;
  rendering = mode;
  if (view != nullptr) apply_rendering(webkit_web_view_get_settings(view), rendering);
  if (!changed) return;
  // Ends counted in one mode say nothing of the other.
  process_ends.clear();
  if (bridge) bridge->install(false, rendering);
  detail::dispatch_event(*core, std::string(kRenderingChangedEvent),
                         zenvara_core::json::Writer().string(rendering_mode_key(rendering)).take_text());
}

// The page keeps nothing that the host cannot give it again: it is
// reloaded, unless it ends however it is rendered.
void App::Impl::recover(WebKitWebView* view, WebKitWebProcessTerminationReason reason) {
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                  ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                    : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API     ? "was terminated on request"
                                                                         : "ended for an unknown reason";
  zenvara_core::log::error(kLogTarget, "The page's web process ended: {}", why);
  // Three courses are possible: stop, reload in software, or reload as before. The verdict brings
  // its own list of recent ends, and process_ends keeps its old content until one of the branches
  // takes that list over.
  auto verdict = judge_process_end(process_ends, std::chrono::steady_clock::now(), rendering);
  if (verdict.give_up) {
    // Taken over first, so that the log line and the message on the window give the same number.
    // The list stays until the user presses Reload.
    process_ends = std::move(verdict.recent_ends);
    zenvara_core::log::error(kLogTarget,
                             "The page's web process ended {} times within {} minutes in software "
                             "rendering: not reloading it until asked",
                             process_ends.size(), kProcessEndWindow.count());
    show_stopped_page(fmt::format(
        "The page stopped: its web process ended {} times within {} minutes, the last time because "
        "it {}. Orbelin no longer reloads it on its own; the data is still fetched in the background.",
        process_ends.size(), kProcessEndWindow.count(), why));
    return;
  }
  if (verdict.switch_to_software) {
    software_after_ends = true;
    set_rendering(view, RenderingMode::software);
    zenvara_core::log::warn(kLogTarget,
                            "The page's web process ended {} times within {} minutes: rendering "
                            "in software without compositing for the rest of the run",
                            kProcessEndsBeforeSoftware, kProcessEndWindow.count());
  }
  // Must follow set_rendering, which empties process_ends when the mode changes: stored earlier,
  // the ends that led to the switch would be lost.
  process_ends = std::move(verdict.recent_ends);
  reload_page(view);
}

void App::Impl::run_setup() {
  if (!setup) return;
  std::expected<void, std::string> result;
  try {
    result = setup(AppHandle(core));
  } catch (const std::exception& error) {
    // An exception becomes an ordinary error here instead of unwinding through the GTK signal
    // emission that called activate().
    result = std::unexpected(std::string(error.what()));
  }
  if (result) return;
  failure = "the setup hook failed: " + result.error();
  zenvara_core::log::error(kLogTarget, "Setup failed: {}", result.error());
  // A GtkApplication stops running when its last window goes and nothing else holds it, so this
  // ends the main loop and lets run() return the failure.
  if (core->window != nullptr) gtk_widget_destroy(GTK_WIDGET(core->window));
}

// TRUE tells WebKit that the decision was taken here, FALSE leaves it to WebKit's default.
gboolean App::Impl::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // A type the view can display goes the default way. For any other, the response is ignored, so
    // it is neither shown nor turned into a download.
    if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
    const char* uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    zenvara_core::log::warn(kLogTarget, "Refused to download {}", for_log(uri != nullptr ? uri : ""));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw_uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A missing address becomes an empty string and is judged like any other.
  const std::string uri = raw_uri != nullptr ? raw_uri : "";
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  const bool link =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  // A navigation started by a script or a form arrives with link false, so judge_navigation can
  // tell it from a click on a link.
  switch (judge_navigation(core->config.page.origin,
                           new_window ? NavigationKind::new_window : NavigationKind::same_frame,
                           link, uri)) {
    case NavigationVerdict::allow:
      webkit_policy_decision_use(decision);
      return TRUE;
    case NavigationVerdict::open_external:
      // The view stays on its page; the address goes only to open_external.
      webkit_policy_decision_ignore(decision);
      zenvara_core::log::info(kLogTarget, "Opening {} in the browser", for_log(uri));
      open_external(uri);
      return TRUE;
    case NavigationVerdict::refuse:
      webkit_policy_decision_ignore(decision);
      if (new_window) {
        zenvara_core::log::warn(kLogTarget, "Refused a new window for {}", for_log(uri));
      } else {
        zenvara_core::log::warn(kLogTarget, "Refused navigation to {}", for_log(uri));
      }
      return TRUE;
  }
  return FALSE;
}

// A function given in the configuration takes the address in place of the desktop's browser. Both
// ways are reached only after judge_navigation has chosen to open the address outside.
void App::Impl::open_external(const std::string& uri) {
  if (core->config.open_external) {
    core->config.open_external(uri);
  } else {
    open_in_browser(core->window, uri);
  }
}

App::App(AppConfig config, SetupHook setup, CommandHandler commands)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(setup), std::move(commands))) {}

App::~App() = default;

// The core is made in the constructor, so a handle can be taken before run() is called, while
// there is no window yet.
AppHandle App::handle() const {
  return AppHandle(impl_->core);
}

std::expected<void, ShellError> App::run() {
  if (impl_->ran) return std::unexpected(ShellError{"the application has run already"});
  // Set ahead of the checks, so an attempt that fails on a bad id or a missing display also uses
  // up the one run.
  impl_->ran = true;
  const AppConfig& config = impl_->core->config;
  if (!g_application_id_is_valid(config.application_id.c_str())) {
    return std::unexpected(
        ShellError{fmt::format("invalid application id \"{}\"", config.application_id)});
  }
  if (config.page.bundle == nullptr) return std::unexpected(ShellError{"no page files"});
  // Names the desktop matches against the desktop file and its icons.
  // GLib takes the application name once per process.
  static std::once_flag named;
  // A later App in the same process skips this, even if its application id differs.
  std::call_once(named, [&config] {
    g_set_prgname(config.application_id.c_str());
    g_set_application_name(config.product_name.c_str());
    gdk_set_program_class(config.application_id.c_str());
  });
  // GTK's own start-up would end the process without a display; this way
  // the caller gets the error.
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(
        ShellError{"unable to open a display (is DISPLAY or WAYLAND_DISPLAY set?)"});
  }
  // With the default flags the id names one primary instance, and later launches pass their
  // activation to it. NON_UNIQUE makes each launch an instance of its own.
  impl_->application = adopt(gtk_application_new(
      config.application_id.c_str(), config.single_instance ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE));
  g_signal_connect(impl_->application.get(), "activate",
                   G_CALLBACK(+[](GtkApplication* application, gpointer self) {
                     static_cast<Impl*>(self)->activate(application);
                   }),
                   impl_.get());
  auto* application = G_APPLICATION(impl_->application.get());
  // A plain pointer next to the owning one in Impl. Each return below first sets it back to null,
  // so the core does not keep pointing at an application that has finished.
  impl_->core->application = application;
  detail::install_notification_action(application, impl_->core);
  if (config.single_instance) {
    // Registering ahead of g_application_run lets a failure come back with its message, and shows
    // whether another instance is the primary one.
    if (auto registered = register_single_instance(application); !registered) {
      impl_->core->application = nullptr;
      return std::unexpected(ShellError{"unable to register the application: " + registered.error()});
    }
    // The activation below goes to the first instance, and this one ends.
    if (g_application_get_is_remote(application))
      zenvara_core::log::info(kLogTarget, "{} is running already: bringing its window forward", config.product_name);
  }
  // No arguments: the program reads none, and GTK gets none to read.
  const int status = g_application_run(G_APPLICATION(impl_->application.get()), 0, nullptr);
  impl_->core->application = nullptr;
  // Looked at before the status: a failed setup closes the window in the ordinary way, so the loop
  // can still end with status 0.
  if (impl_->failure) return std::unexpected(ShellError{*impl_->failure});
  if (status != 0)
    return std::unexpected(
        ShellError{fmt::format("the GTK application ended with status {}", status)});
  return {};
}

}  // namespace zenvara_app::shell
