/*
 * Builds a fresh shell configuration on each call, which callers adjust before use: the desktop
 * run sets the rendering, while serve mode takes only the page part.
 */
#include "orbelin/orbelin_config.hpp"

#include <gio/gio.h>

#include <string>

#include "zenvara_core/service/settings.hpp"

// The bundles compiled from frontend/dist and app/icons (see app/CMakeLists.txt).
extern "C" GResource* orbelin_page_get_resource(void);
extern "C" GResource* orbelin_icons_get_resource(void);

namespace zenvara_app {

shell::AppConfig orbelin_config() {
  shell::AppConfig config;
  config.product_name = "Orbelin";
  config.version = std::string(zenvara_core::service::version());
  config.application_id = ORBELIN_APPLICATION_ID;
  config.single_instance = true;

  config.window.label = "main";
  config.window.title = "Orbelin";
  // The window test crops its screenshots to 1400x900, so a new default size has to be changed
  // there too.
  config.window.width = 1400;
  config.window.height = 900;
  config.window.min_width = 900;
  config.window.min_height = 600;
  config.window.resizable = true;
  config.window.decorated = true;
  config.window.centered = false;

  config.page.bundle = orbelin_page_get_resource();
  config.page.root = "/app/orbelin/page";
  config.page.entry = "index.html";
  config.page.origin = {"orbelin", "app"};
  // With no script-src, scripts fall back to default-src 'self', so a plain inline script is
  // refused, while inline styles are let through.
  config.page.policy.content_security_policy =
      "default-src 'self'; style-src 'self' 'unsafe-inline'";
  config.page.policy.nonce_placeholder = "__ORBELIN_NONCE__";

  config.icon_bundle = orbelin_icons_get_resource();
  // These are paths inside the icon bundle, not on disk.
  config.icon_paths = {"/app/orbelin/icons/32x32.png", "/app/orbelin/icons/128x128.png",
                       "/app/orbelin/icons/128x128@2x.png"};
  return config;
}

}  // namespace zenvara_app
