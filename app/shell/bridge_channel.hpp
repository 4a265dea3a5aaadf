#pragma once
// The page's channel to the host: the bridge script put into each load of
// the top document, with a token of its own, and the answers to the calls
// the script makes. GTK thread only.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/app_core.hpp"
#include "shell/command.hpp"
#include "shell/rendering.hpp"

namespace zenvara_app::shell {

class BridgeChannel {
 public:
  /// Listens on `content` (which must outlive the channel) for the calls of
  /// the page, and hands commands to `commands`.
  BridgeChannel(std::shared_ptr<detail::AppCore> core, CommandHandler commands, WebKitUserContentManager* content);
  ~BridgeChannel();
  BridgeChannel(const BridgeChannel&) = delete;
  BridgeChannel& operator=(const BridgeChannel&) = delete;

  /// Puts the bridge script into every later load, in place of the one
  /// before, with the page's rendering mode. With `new_token` (and always
  /// the first time) the script gets a new token: nothing of an earlier
  /// page can then speak for the next one.
  void install(bool new_token, RenderingMode rendering);

 private:
  struct UserScriptUnref {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
  };

  void handle_message(JSCValue* message, WebKitScriptMessageReply* reply);

  std::shared_ptr<detail::AppCore> core_;
  CommandHandler commands_;
  WebKitUserContentManager* content_;  // not an owner
  std::string token_;
  std::unique_ptr<WebKitUserScript, UserScriptUnref> script_;
};

}  // namespace zenvara_app::shell
