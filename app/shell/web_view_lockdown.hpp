#pragma once
// What the page's web view may do beyond showing the page: as little as the
// page needs. The page is ours, but it shows texts from a catalogue and a
// feed that are not, so nothing here trusts it.

#include <webkit2/webkit2.h>

#include <string>

namespace zenvara_app::shell {

/// Whether WebKit's web-process sandbox can run here, and why not.
struct SandboxSupport {
  bool usable = false;
  std::string reason;  // empty when usable
};

/// Where WebKitGTK looks for bubblewrap; it is compiled into the library.
inline constexpr const char* kBubblewrapPath = "/usr/bin/bwrap";

/// Runs `bwrap` once with the namespaces WebKit asks for. WebKit ends the
/// process when it cannot start its sandbox, so it is only turned on after
/// this succeeds. `bwrap` is the program to try (tests give another).
SandboxSupport probe_sandbox(const char* bwrap = kBubblewrapPath);

/// Inside the sandbox WebKit reaches the session bus through a proxy that it
/// starts from the bus's address; an address that leads nowhere ends the
/// process the same way. Unset or empty: no proxy, nothing to check.
SandboxSupport probe_session_bus(const char* address);

/// Turns the web-process sandbox on when the probe allows, and logs which
/// way the page runs. Call before the context starts any process.
void enable_sandbox_where_possible(WebKitWebContext* context);

/// Cancels every download the context starts, from a link, a response, the
/// context menu or the API alike, with a log line: nothing the page can
/// reach writes a file.
void refuse_downloads(WebKitWebContext* context);

/// The page's settings, each stated rather than left to WebKit's defaults:
/// no developer extras in release builds, no file-URL or universal access,
/// no script-opened windows or clipboard access, and none of WebGL,
/// WebAudio, media stream, WebRTC, encrypted media or MediaSource.
void apply_page_settings(WebKitSettings* settings);

/// Denies every permission request with a log line, and takes the download,
/// open-in-new-window and inspect items out of the context menu (shows none
/// when nothing is left).
void guard_view(WebKitWebView* view);

}  // namespace zenvara_app::shell
