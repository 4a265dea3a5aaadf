#include "shell/rendering.hpp"

#include <X11/Xlib.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "page/glib_ptr.hpp"
#include "zenvara_core/text/ascii.hpp"

namespace zenvara_app::shell {
namespace {

struct GdkWindowDestroy {
  void operator()(GdkWindow* window) const { gdk_window_destroy(window); }
};

}  // namespace

std::optional<RenderingRequest> parse_rendering_request(std::string_view text) {
  const auto mode = zenvara_core::text::enum_value(kRenderingModeKeys, text);
  if (!mode) return std::nullopt;
  return *mode == RenderingMode::gpu ? RenderingRequest::gpu : RenderingRequest::software;
}

bool is_software_renderer(std::string_view gl_renderer) {
  static constexpr std::array<std::string_view, 3> kSoftware = {"llvmpipe", "softpipe", "swrast"};
  return std::ranges::any_of(
      kSoftware, [&](std::string_view word) { return zenvara_core::text::contains_ignoring_case(gl_renderer, word); });
}

RenderingChoice choose_rendering(RenderingRequest request,
                                 const std::expected<std::string, std::string>& gl_renderer) {
  switch (request) {
    case RenderingRequest::gpu:
      return {RenderingMode::gpu, "ORBELIN_RENDERING=gpu"};
    case RenderingRequest::software:
      return {RenderingMode::software, "ORBELIN_RENDERING=software"};
    case RenderingRequest::automatic:
      break;
  }
  if (!gl_renderer) return {RenderingMode::software, "no GL: " + gl_renderer.error()};
  if (is_software_renderer(*gl_renderer))
    return {RenderingMode::software, "GL renderer \"" + *gl_renderer + "\" is a software one"};
  return {RenderingMode::gpu, "GL renderer \"" + *gl_renderer + "\""};
}

std::string_view rendering_mode_name(RenderingMode mode) {
  return mode == RenderingMode::gpu ? "GPU" : "software";
}

std::string_view rendering_mode_key(RenderingMode mode) {
  return zenvara_core::text::enum_text(kRenderingModeKeys, mode);
}

std::expected<std::string, std::string> probe_gl_renderer() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::unexpected(std::string("no display"));
  // A context needs a window; this one is never shown.
  GdkWindowAttr attributes{};
  attributes.window_type = GDK_WINDOW_TOPLEVEL;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.width = 1;
  attributes.height = 1;
  std::unique_ptr<GdkWindow, GdkWindowDestroy> window(
      gdk_window_new(gdk_screen_get_root_window(gdk_display_get_default_screen(display)),
                     &attributes, 0));
  if (!window) return std::unexpected(std::string("no window for a GL context"));
  GError* raw = nullptr;
  auto context = adopt(gdk_window_create_gl_context(window.get(), &raw));
  if (context && !gdk_gl_context_realize(context.get(), &raw)) context.reset();
  GErrorPtr error(raw);
  if (!context) return std::unexpected(std::string(error ? error->message : "unknown error"));
  gdk_gl_context_make_current(context.get());
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string name = renderer != nullptr ? renderer : "";
  gdk_gl_context_clear_current();
  if (name.empty()) return std::unexpected(std::string("the GL context names no renderer"));
  return name;
}

WebKitHardwareAccelerationPolicy default_acceleration_policy() {
  static const WebKitHardwareAccelerationPolicy policy = [] {
    auto defaults = adopt(webkit_settings_new());
    return webkit_settings_get_hardware_acceleration_policy(defaults.get());
  }();
  return policy;
}

std::optional<std::string> default_x11_display_name() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  return std::string(gdk_display_get_name(display));
}

std::expected<std::string, std::string> probe_x11_gl_renderer(const std::string& x_display) {
  std::unique_ptr<Display, decltype(&XCloseDisplay)> x(XOpenDisplay(x_display.c_str()), &XCloseDisplay);
  if (!x) return std::unexpected("cannot open the X display " + x_display);
  EGLDisplay display = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(x.get()));
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
    return std::unexpected(std::string("no EGL on the X display"));
  std::expected<std::string, std::string> result = std::unexpected(std::string("no GL context"));
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_ES2_BIT, EGL_NONE};
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  const EGLint surface_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (eglBindAPI(EGL_OPENGL_ES_API) &&
      eglChooseConfig(display, config_attributes, &config, 1, &count) && count > 0) {
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
    EGLSurface surface = eglCreatePbufferSurface(display, config, surface_attributes);
    if (context != EGL_NO_CONTEXT && surface != EGL_NO_SURFACE &&
        eglMakeCurrent(display, surface, surface, context)) {
      const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
      if (renderer != nullptr && *renderer != '\0') result = std::string(renderer);
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
  }
  eglTerminate(display);
  eglReleaseThread();
  return result;
}

int print_gl_renderer() {
  const char* display = std::getenv("DISPLAY");
  const auto renderer = display != nullptr && *display != '\0'
                            ? probe_x11_gl_renderer(display)
                            : std::expected<std::string, std::string>(std::unexpected("DISPLAY is not set"));
  std::printf("%s\n", renderer ? renderer->c_str() : renderer.error().c_str());
  return renderer ? 0 : 1;
}

namespace {

// One child's probe, from its start to its answer.
struct ChildProbe {
  GObjectPtr<GSubprocess> child;
  GlRendererAnswer answer;
  std::chrono::seconds timeout;
  guint timer = 0;
  bool timed_out = false;
};

std::string first_line(std::string_view text) {
  return std::string(zenvara_core::text::trim(text.substr(0, text.find('\n'))));
}

void child_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ChildProbe> probe(static_cast<ChildProbe*>(data));
  if (probe->timer != 0) g_source_remove(probe->timer);
  gchar* raw_out = nullptr;
  GError* raw_error = nullptr;
  const bool read = g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &raw_out, nullptr, &raw_error);
  GCharPtr out(raw_out);
  GErrorPtr error(raw_error);
  if (!read) {
    g_subprocess_force_exit(probe->child.get());
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    probe->answer(std::unexpected(fmt::format("the GL probe's answer was not read: {}", error->message)));
    return;
  }
  const std::string line = first_line(out ? out.get() : "");
  if (probe->timed_out) {
    probe->answer(std::unexpected(fmt::format("the GL probe gave no answer within {} s", probe->timeout.count())));
  } else if (g_subprocess_get_successful(probe->child.get()) && !line.empty()) {
    probe->answer(line);
  } else {
    probe->answer(std::unexpected(line.empty() ? std::string("the GL probe failed without a reason") : line));
  }
}

}  // namespace

GObjectPtr<GSubprocess> probe_gl_renderer_in_child(const std::vector<std::string>& command,
                                                   const std::string& x_display,
                                                   std::chrono::seconds timeout, GCancellable* cancellable,
                                                   GlRendererAnswer answer) {
  auto launcher = adopt(g_subprocess_launcher_new(
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
  g_subprocess_launcher_setenv(launcher.get(), "DISPLAY", x_display.c_str(), TRUE);
  // Below the window's own processes: the probe is never what the user waits for.
  g_subprocess_launcher_set_child_setup(
      launcher.get(), [](gpointer) { setpriority(PRIO_PROCESS, 0, 10); }, nullptr, nullptr);
  std::vector<const gchar*> argv;
  for (const auto& word : command) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  GError* raw_error = nullptr;
  auto child = adopt(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &raw_error));
  GErrorPtr error(raw_error);
  if (!child) {
    answer(std::unexpected(fmt::format("the GL probe did not start: {}", error ? error->message : "unknown error")));
    return nullptr;
  }
  auto* probe = new ChildProbe{retain(child.get()), std::move(answer), timeout};
  probe->timer = g_timeout_add_seconds(
      static_cast<guint>(timeout.count()),
      [](gpointer data) -> gboolean {
        auto* p = static_cast<ChildProbe*>(data);
        p->timer = 0;
        p->timed_out = true;
        g_subprocess_force_exit(p->child.get());
        return G_SOURCE_REMOVE;
      },
      probe);
  g_subprocess_communicate_utf8_async(child.get(), nullptr, cancellable, child_answered, probe);
  return child;
}

void apply_rendering(WebKitSettings* settings, RenderingMode mode) {
  webkit_settings_set_hardware_acceleration_policy(
      settings, mode == RenderingMode::gpu ? default_acceleration_policy()
                                           : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace zenvara_app::shell
