/*
 * Receives the page's script messages, lets through those that come from the application's own
 * page with the current token, and answers them through a Responder. install puts the bridge
 * script with that token into the page; handle_message compares the token, then passes "invoke" to
 * the command handler and answers "version" and "close" itself. Successful replies carry JSON
 * text, failed ones an error message.
 */
#include "shell/bridge_channel.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "page/content_policy.hpp"
#include "page/glib_ptr.hpp"
#include "shell/app_handle.hpp"
#include "shell/bridge_script.hpp"
#include "shell/log_target.hpp"
#include "zenvara_core/json/writer.hpp"
#include "zenvara_core/log/log.hpp"

namespace zenvara_app::shell {
namespace {


// One pending reply to the page. Lives on the GTK thread: the responder
// posts its delivery there, and the last reference goes with it.
class ScriptReply {
 public:
  // Takes its own references, because a command may answer after the signal handler that delivered
  // the message has returned.
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(retain(context)) {}
  ~ScriptReply() { webkit_script_message_reply_unref(reply_); }
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;

  void send(const CommandResult& result) {
    if (result) {
      GObjectPtr<JSCValue> value(jsc_value_new_string(context_.get(), result->c_str()));
      webkit_script_message_reply_return_value(reply_, value.get());
    } else {
      webkit_script_message_reply_return_error_message(reply_, result.error().c_str());
    }
  }

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

// Empty when the message is not an object, or the property is missing or not a string; a number is
// not converted to text.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
  if (!jsc_value_is_object(object)) return std::nullopt;
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
  GCharPtr text(jsc_value_to_string(value.get()));
  return std::string(text.get());
}

}  // namespace

BridgeChannel::BridgeChannel(std::shared_ptr<detail::AppCore> core, CommandHandler commands,
                             WebKitUserContentManager* content)
    : core_(std::move(core)), commands_(std::move(commands)), content_(content) {
  const std::string channel(kBridgeChannel);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, channel.c_str(), nullptr);
  const std::string signal = "script-message-with-reply-received::" + channel;
  g_signal_connect(content_, signal.c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer self) -> gboolean {
                     static_cast<BridgeChannel*>(self)->handle_message(message, reply);
                     // TRUE tells WebKit that the message is taken care of, so the reply may also
                     // follow after this handler returns.
                     return TRUE;
                   }),
                   this);
}

// The signal holds a bare pointer to this object, so it must be disconnected here, while content_
// still exists.
BridgeChannel::~BridgeChannel() { g_signal_handlers_disconnect_by_data(content_, this); }

// Replaces the script of an earlier call, so one bridge script is installed at a time. Documents
// loaded from then on get it; after a token change, calls from a document that still holds the old
// token are refused.
void BridgeChannel::install(bool new_token, RenderingMode rendering) {
  if (script_) webkit_user_content_manager_remove_script(content_, script_.get());
  if (new_token || token_.empty()) token_ = page::make_nonce();
  const std::string pattern = core_->config.page.origin.url("*");
  const char* const allow_list[] = {pattern.c_str(), nullptr};
  const std::string source = bridge_script(token_, rendering_mode_key(rendering));
  script_.reset(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
  webkit_user_content_manager_add_script(content_, script_.get());
}

void BridgeChannel::handle_message(JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<ScriptReply>(reply, jsc_value_get_context(message));
  const auto kind = string_property(message, "kind").value_or("");
  const auto command = string_property(message, "command").value_or("");
  Responder respond(kind == "invoke" ? command : kind,
                    [pending](CommandResult result) { pending->send(result); });

  // The bridge lives only in the top document of our own origin, and only it
  // knows the token; a frame that posts to the channel directly does not.
  // (A frame of our origin can reach the top document's bridge itself, but
  // such a frame shows our own files: the policy admits no other origin.)
  const char* uri = core_->view != nullptr ? webkit_web_view_get_uri(core_->view) : nullptr;
  const bool from_page = uri != nullptr && core_->config.page.origin.contains(uri);
  // A missing or non-string token gives an empty optional, which equals no string, so such a
  // message is refused as well.
  if (!from_page || string_property(message, "token") != token_) {
    zenvara_core::log::warn(
        kLogTarget, "Refused a bridge call from outside the page's bridge (top document {})",
        uri != nullptr ? uri : "none");
    respond(std::unexpected(std::string("the bridge answers only the application's page")));
    return;
  }

  if (kind == "invoke") {
    CommandRequest request{command, string_property(message, "args").value_or("{}")};
    bool handled = false;
    try {
      // With no handler set, or when it returns false, the call ends in the unknown-command error
      // below. On true the handler has taken over the responder and may answer later.
      handled = commands_ && commands_(AppHandle(core_), request, respond);
    } catch (const std::exception& error) {
      zenvara_core::log::error(kLogTarget, "Command {} failed: {}", command, error.what());
      // The exception's text stays in the log; the page learns only which command failed.
      respond(std::unexpected(fmt::format("command `{}` failed", command)));
      return;
    }
    if (!handled) respond(std::unexpected(unknown_command_error(command)));
  } else if (kind == "version") {
    // The writer adds the JSON quotes, so version 0.4.7 goes out as "0.4.7", quotes included.
    respond(zenvara_core::json::Writer().string(core_->config.version).take());
  } else if (kind == "close") {
    // Answered before the close is queued, so that the reply is on its way before the window goes.
    respond(std::string("null"));
    AppHandle(core_).close_window();
  } else {
    respond(std::unexpected(fmt::format("unknown bridge call `{}`", kind)));
  }
}

}  // namespace zenvara_app::shell
