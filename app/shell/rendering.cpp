/*
 * Chooses between accelerated compositing and software rendering, and applies the choice to a
 * view's settings. An explicit request decides alone; an automatic one depends on the GL
 * renderer's name, which either of two probes can supply. One probe goes through GDK on the
 * default display, the other through EGL on an X connection it opens itself. Both return the name
 * or a reason in words, the form choose_rendering takes, so a failed probe leads to software.
 */
#include "shell/rendering.hpp"

#include <X11/Xlib.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <memory>

#include "page/glib_ptr.hpp"
#include "zenvara_core/text/ascii.hpp"

namespace zenvara_app::shell {
namespace {

// A window from gdk_window_new is given up with gdk_window_destroy, not with a plain unref.
struct GdkWindowDestroy {
  void operator()(GdkWindow* window) const { gdk_window_destroy(window); }
};

}  // namespace

// The result is never automatic: text that matches no key gives nullopt, and the caller decides
// what that means.
std::optional<RenderingRequest> parse_rendering_request(std::string_view text) {
  const auto mode = zenvara_core::text::enum_value(kRenderingModeKeys, text);
  if (!mode) return std::nullopt;
  return *mode == RenderingMode::gpu ? RenderingRequest::gpu : RenderingRequest::software;
}

bool is_software_renderer(std::string_view gl_renderer) {
  static constexpr std::array<std::string_view, 3> kSoftware = {"llvmpipe", "softpipe", "swrast"};
  // Searches for the word anywhere, because a renderer string holds more than the driver's name,
  // as in "llvmpipe (LLVM, 256 bits)".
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
  // Must come before the renderer is read, since the expected holds a name only when this test
  // passes.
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
  // Declared before the context, so that on return the context is released first and its window
  // after it.
  std::unique_ptr<GdkWindow, GdkWindowDestroy> window(
      gdk_window_new(gdk_screen_get_root_window(gdk_display_get_default_screen(display)),
                     &attributes, 0));
  if (!window) return std::unexpected(std::string("no window for a GL context"));
  GError* raw = nullptr;
  auto context = adopt(gdk_window_create_gl_context(window.get(), &raw));
  // Runs only if the context was made, so raw is still null here, as GLib requires of an error
  // argument. Dropping the context on failure lets one check below handle both cases.
  if (context && !gdk_gl_context_realize(context.get(), &raw)) context.reset();
  // Takes ownership only now, after both calls that may set raw.
  GErrorPtr error(raw);
  if (!context) return std::unexpected(std::string(error ? error->message : "unknown error"));
  gdk_gl_context_make_current(context.get());
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // Copied while the context is current, because the string belongs to GL.
  std::string name = renderer != nullptr ? renderer : "";
  gdk_gl_context_clear_current();
  if (name.empty()) return std::unexpected(std::string("the GL context names no renderer"));
  return name;
}

WebKitHardwareAccelerationPolicy default_acceleration_policy() {
  // Reads the default from throwaway settings, once; later calls return the stored value.
  static const WebKitHardwareAccelerationPolicy policy = [] {
    auto defaults = adopt(webkit_settings_new());
    return webkit_settings_get_hardware_acceleration_policy(defaults.get());
  }();
  return policy;
}

std::optional<std::string> default_x11_display_name() {
  GdkDisplay* display = gdk_display_get_default();
  // On another backend, such as Wayland, the display's name is not one that XOpenDisplay could
  // use.
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  return std::string(gdk_display_get_name(display));
}

std::expected<std::string, std::string> probe_x11_gl_renderer(const std::string& x_display) {
  // Declared first so that the connection closes last, after eglTerminate below, which still needs
  // it.
  std::unique_ptr<Display, decltype(&XCloseDisplay)> x(XOpenDisplay(x_display.c_str()), &XCloseDisplay);
  if (!x) return std::unexpected("cannot open the X display " + x_display);
  EGLDisplay display = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(x.get()));
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
    return std::unexpected(std::string("no EGL on the X display"));
  // Starts as a failure and is replaced only when a renderer name has been read, so that the
  // failed steps below fall through to the same cleanup.
  std::expected<std::string, std::string> result = std::unexpected(std::string("no GL context"));
  // A pbuffer is an offscreen surface, so this probe needs no window.
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_ES2_BIT, EGL_NONE};
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  const EGLint surface_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // The count is checked too, as eglChooseConfig can succeed with no matching config.
  if (eglBindAPI(EGL_OPENGL_ES_API) &&
      eglChooseConfig(display, config_attributes, &config, 1, &count) && count > 0) {
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
    EGLSurface surface = eglCreatePbufferSurface(display, config, surface_attributes);
    // Either of the two may have failed alone, which is why each is tested again before it is
    // destroyed.
    if (context != EGL_NO_CONTEXT && surface != EGL_NO_SURFACE &&
        eglMakeCurrent(display, surface, surface, context)) {
      const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
      if (renderer != nullptr && *renderer != '\0') result = std::string(renderer);
      // Unbound first, because EGL puts off destroying a context or surface that is still current.
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
  }
  eglTerminate(display);
  // Frees what EGL keeps for the calling thread, which may be a short-lived one.
  eglReleaseThread();
  return result;
}

void apply_rendering(WebKitSettings* settings, RenderingMode mode) {
  // The GPU mode restores WebKit's own default instead of forcing acceleration on.
  webkit_settings_set_hardware_acceleration_policy(
      settings, mode == RenderingMode::gpu ? default_acceleration_policy()
                                           : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace zenvara_app::shell
