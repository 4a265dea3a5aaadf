#pragma once
// The page's side of the command bridge: the script the shell injects.
//
// Page-side contract. This is the whole interface between the page and the
// host; the page detects the host by the presence of `window.__ORBELIN__`.
//
// The shell puts `window.__ORBELIN__` into the window's top-frame document of
// the page's own origin before any of the page's scripts run. It is frozen
// and cannot be replaced. All calls return promises.
//
//   __ORBELIN__.invoke(command, args = {})
//     Calls a host command. `command` is its name; `args` is an object whose
//     keys are the command's argument names, sent as JSON. Resolves with the
//     command's JSON result, parsed. Rejects with a string, the error text:
//     the command's own error, or the shell's for an unknown command name
//     ("unknown command `NAME`"), a missing argument ("command NAME missing
//     required key KEY"), an argument of the wrong type ("invalid args `KEY`
//     for command `NAME`: ...") or arguments that are not a JSON object.
//
//   __ORBELIN__.listen(event, callback)
//     Registers `callback` for the host event named `event` and resolves with
//     a function that removes it again. For each event the host emits, every
//     callback registered for its name is called once with the event's JSON
//     payload, parsed (null for an event without data). A callback that
//     throws does not keep the others from being called. Events emitted
//     before a callback is registered are not replayed.
//
//   __ORBELIN__.rendering
//     "gpu" (WebKit's accelerated compositing) or "software" (none): how the
//     window renders the page now. The host announces a switch with the
//     event "rendering:changed", whose payload is the new value; the
//     property follows it whether or not the page listens.
//
//   __ORBELIN__.app.getVersion()
//     Resolves with the application's version text, such as "0.4.7".
//
//   __ORBELIN__.window.close()
//     Closes the window the page is shown in, which ends the application;
//     resolves with undefined first. The page may ignore a refusal.
//
// Nothing else of the shell is reachable from the page.

#include <string>
#include <string_view>

namespace zenvara_app::shell {

/// Where on the page's own origin the bridge's calls go: POST requests to
/// "invoke/NAME" (NAME percent-encoded, the arguments' JSON text as the
/// body), "version", "close" and "events" below it.
inline constexpr std::string_view kBridgePath = "/_bridge/";

/// The request header that carries the bridge's token.
inline constexpr std::string_view kBridgeTokenHeader = "X-Orbelin-Token";

/// The event that announces a new rendering mode to the page.
inline constexpr std::string_view kRenderingChangedEvent = "rendering:changed";

/// The script, injected at document start into the top frame. Every call it
/// makes carries `token`, which nothing else on the page can read: a frame
/// that calls the bridge's address directly lacks it and is refused.
/// `rendering` is the mode's word, "gpu" or "software", as the page reads it.
std::string bridge_script(std::string_view token, std::string_view rendering);

}  // namespace zenvara_app::shell
