#pragma once
// The build-time record an application hands to the shell.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "page/page_origin.hpp"
#include "shell/rendering.hpp"

namespace zenvara_app::shell {

/// The one window. Sizes are logical pixels of the inner (content) area.
struct WindowConfig {
  std::string label = "main";
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool decorated = true;
  bool centered = false;
};

/// The embedded page and how it is served.
struct PageConfig {
  GResource* bundle = nullptr;  // lives for the whole process
  std::string root;             // the page's folder in the bundle
  std::string entry = "index.html";
  page::PageOrigin origin;
  page::PagePolicy policy;
};

struct AppConfig {
  std::string product_name;    // shown by the desktop for the application
  std::string version;         // what the page's app.getVersion() answers
  std::string application_id;  // reverse-domain; also the desktop file's name
  /// Registers the id on the session bus so that a second start brings the
  /// first window forward and ends. Off: every start is a process of its own.
  bool single_instance = false;
  WindowConfig window;
  PageConfig page;
  /// PNG images of the window icon in several sizes, in `icon_bundle`.
  GResource* icon_bundle = nullptr;
  std::vector<std::string> icon_paths;
  /// GPU or software rendering; automatic decides by the display's GL.
  RenderingRequest rendering = RenderingRequest::automatic;
  /// Opens an http or https address outside the application. Empty: the
  /// user's default browser. Called on the GTK thread.
  std::function<void(const std::string& uri)> open_external;
};

}  // namespace zenvara_app::shell
