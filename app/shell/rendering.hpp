#pragma once
// How the web view renders: with WebKit's accelerated compositing, or in
// software without it. Compositing through a software GL (Mesa's llvmpipe
// on a machine without a GPU) costs far more than it saves, and its
// threaded compositor is where the web process has been seen to crash.

#include <webkit2/webkit2.h>

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zenvara_core/text/enum_texts.hpp"

namespace zenvara_app::shell {

/// What the user asked for (ORBELIN_RENDERING), or automatic.
enum class RenderingRequest { automatic, gpu, software };

enum class RenderingMode {
  gpu,       // WebKit's default: accelerated compositing
  software,  // no accelerated compositing at all
};

/// Each mode as ORBELIN_RENDERING and the page spell it.
inline constexpr std::array<zenvara_core::text::EnumText<RenderingMode>, 2> kRenderingModeKeys{{
    {RenderingMode::gpu, "gpu"},
    {RenderingMode::software, "software"},
}};
static_assert(zenvara_core::text::in_declaration_order(kRenderingModeKeys));

/// The mode and why, in words for the log.
struct RenderingChoice {
  RenderingMode mode;
  std::string reason;
};

/// A mode's key ("gpu" or "software"); anything else is not a request.
std::optional<RenderingRequest> parse_rendering_request(std::string_view text);

/// True for Mesa's software rasterizers (llvmpipe, softpipe, swrast), by the
/// GL_RENDERER string.
bool is_software_renderer(std::string_view gl_renderer);

/// The mode for a request, given the display's GL renderer, or the reason
/// why there is no GL (then software). The renderer is looked at only when
/// the request is automatic.
RenderingChoice choose_rendering(RenderingRequest request,
                                 const std::expected<std::string, std::string>& gl_renderer);

/// "GPU" or "software".
std::string_view rendering_mode_name(RenderingMode mode);

/// "gpu" or "software": the mode as ORBELIN_RENDERING and the page spell it.
std::string_view rendering_mode_key(RenderingMode mode);

/// The GL_RENDERER of a GL context on the default display, or why none
/// could be made. GTK thread only.
std::expected<std::string, std::string> probe_gl_renderer();

/// The same through EGL on a connection of its own to the X display named
/// `x_display` (as DISPLAY names it), so that any thread may ask: making a
/// first context loads and starts the GL driver, which takes a good part of
/// a second with a software one.
std::expected<std::string, std::string> probe_x11_gl_renderer(const std::string& x_display);

/// The name of the default display when it is an X display.
std::optional<std::string> default_x11_display_name();

/// The policy of fresh settings: what WebKit does when left alone.
WebKitHardwareAccelerationPolicy default_acceleration_policy();

/// Sets the view's hardware-acceleration policy for `mode`: WebKit's
/// default for the GPU, never for software.
void apply_rendering(WebKitSettings* settings, RenderingMode mode);

}  // namespace zenvara_app::shell
