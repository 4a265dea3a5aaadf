#pragma once
// The page's channel to the host: the bridge script put into each load of
// the top document, with a token of its own, and the answers to the calls
// the script makes, which arrive as requests of the page's URI scheme under
// kBridgePath. GTK thread only.
//
// Requests rather than script messages: a script message reaches the host
// as a JavaScript value, which starts a JavaScript engine in the host's own
// process for the rest of the run (about 7 MiB resident); a request is bytes.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "page/glib_ptr.hpp"
#include "shell/app_core.hpp"
#include "shell/command.hpp"
#include "shell/event_queue.hpp"
#include "shell/rendering.hpp"
#include "zenvara_core/json/text.hpp"

namespace zenvara_app::shell {

class BridgeChannel {
 public:
  /// Puts its scripts into `content` (which must outlive the channel) and
  /// hands the page's commands to `commands`.
  BridgeChannel(std::shared_ptr<detail::AppCore> core, CommandHandler commands, WebKitUserContentManager* content);
  BridgeChannel(const BridgeChannel&) = delete;
  BridgeChannel& operator=(const BridgeChannel&) = delete;

  /// Puts the bridge script into every later load, in place of the one
  /// before, with the page's rendering mode. With `new_token` (and always
  /// the first time) the script gets a new token: nothing of an earlier
  /// page can then speak for the next one.
  void install(bool new_token, RenderingMode rendering);

  /// Takes a request of the page's scheme when its path is under
  /// kBridgePath, and answers it now or once its command has answered; true
  /// when it took the request.
  bool handle_request(WebKitURISchemeRequest* request);

  /// Sends one event to the page: with the answer to its waiting "events"
  /// call, or with the next one.
  void deliver(std::string event, zenvara_core::json::Text payload);

 private:
  struct UserScriptUnref {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
  };

  void answer_events();

  std::shared_ptr<detail::AppCore> core_;
  CommandHandler commands_;
  WebKitUserContentManager* content_;  // not an owner
  std::string token_;
  std::unique_ptr<WebKitUserScript, UserScriptUnref> script_;
  // Events not yet sent, bounded: a page that stops asking loses the oldest.
  // Cleared with each new token.
  EventQueue events_;
  bool events_overflowed_ = false;
  // The page's "events" call, while it waits for one.
  GObjectPtr<WebKitURISchemeRequest> waiting_;
};

}  // namespace zenvara_app::shell
