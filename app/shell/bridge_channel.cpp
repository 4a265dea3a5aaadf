#include "shell/bridge_channel.hpp"

#include <fmt/format.h>
#include <libsoup/soup.h>

#include <array>
#include <optional>
#include <utility>

#include "page/content_policy.hpp"
#include "page/glib_ptr.hpp"
#include "shell/app_handle.hpp"
#include "shell/bridge_script.hpp"
#include "shell/log_target.hpp"
#include "shell/page_scheme.hpp"
#include "zenvara_core/json/writer.hpp"
#include "zenvara_core/log/log.hpp"

namespace zenvara_app::shell {
namespace {

// Far above any command's arguments; a call beyond it is refused.
constexpr gsize kMaxArgumentsBytes = 1024 * 1024;

// Far above what a page that keeps asking lets pile up (a DSN snapshot is
// tens of kB); past it the oldest events go.
constexpr std::size_t kMaxQueuedEventBytes = 8 * 1024 * 1024;

constexpr std::string_view kOutsideCall = "the bridge answers only the application's page";

SchemeResponse text_answer(int status, std::string_view reason, std::string_view mime_type, std::string body) {
  SchemeResponse answer;
  answer.status = status;
  answer.reason = reason;
  answer.mime_type = mime_type;
  answer.body = owned_bytes(std::move(body));
  return answer;
}

SchemeResponse answer_for(const CommandResult& result) {
  return result ? text_answer(200, "OK", "application/json", *result)
                : text_answer(500, "Command Failed", "text/plain", result.error());
}

// One pending answer to the page. Lives on the GTK thread: the responder
// posts its delivery there, and the last reference goes with it.
class SchemeReply {
 public:
  explicit SchemeReply(WebKitURISchemeRequest* request) : request_(retain(request)) {}

  void send(const CommandResult& result) { finish_scheme_request(request_.get(), answer_for(result)); }

 private:
  GObjectPtr<WebKitURISchemeRequest> request_;
};

std::optional<std::string> header(WebKitURISchemeRequest* request, std::string_view name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers != nullptr ? soup_message_headers_get_one(headers, std::string(name).c_str()) : nullptr;
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The request's body, or nothing when it is larger than `limit`.
std::optional<std::string> body(WebKitURISchemeRequest* request, gsize limit) {
  auto stream = adopt(webkit_uri_scheme_request_get_http_body(request));
  std::string text;
  if (!stream) return text;
  std::array<char, 16 * 1024> chunk{};
  for (;;) {
    const gssize read = g_input_stream_read(stream.get(), chunk.data(), chunk.size(), nullptr, nullptr);
    if (read <= 0) break;
    text.append(chunk.data(), static_cast<std::size_t>(read));
    if (text.size() > limit) return std::nullopt;
  }
  return text;
}

// A command name from its percent-encoded path segment; nothing for one
// that does not decode to text without NUL.
std::optional<std::string> decoded(std::string_view segment) {
  GCharPtr text(g_uri_unescape_segment(segment.data(), segment.data() + segment.size(), nullptr));
  if (!text || !g_utf8_validate(text.get(), -1, nullptr)) return std::nullopt;
  return std::string(text.get());
}

}  // namespace

BridgeChannel::BridgeChannel(std::shared_ptr<detail::AppCore> core, CommandHandler commands,
                             WebKitUserContentManager* content)
    : core_(std::move(core)), commands_(std::move(commands)), content_(content), events_(kMaxQueuedEventBytes) {}

void BridgeChannel::install(bool new_token, RenderingMode rendering) {
  if (script_) webkit_user_content_manager_remove_script(content_, script_.get());
  if (new_token || token_.empty()) {
    token_ = page::make_nonce();
    // What was meant for the page before goes with it.
    events_.clear();
    waiting_.reset();
  }
  const std::string pattern = core_->config.page.origin.url("*");
  const char* const allow_list[] = {pattern.c_str(), nullptr};
  const std::string source = bridge_script(token_, rendering_mode_key(rendering));
  script_.reset(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
  webkit_user_content_manager_add_script(content_, script_.get());
}

bool BridgeChannel::handle_request(WebKitURISchemeRequest* request) {
  const char* raw_uri = webkit_uri_scheme_request_get_uri(request);
  const std::string_view path = core_->config.page.origin.path_of(raw_uri != nullptr ? raw_uri : "");
  if (!path.starts_with(kBridgePath)) return false;
  const std::string_view call = path.substr(kBridgePath.size());

  // The bridge lives only in the top document of our own origin, and only it
  // knows the token; a frame that calls the address directly does not, nor
  // does a link, a form or a subresource (they cannot set the header).
  // (A frame of our origin can reach the top document's bridge itself, but
  // such a frame shows our own files: the policy admits no other origin.)
  const char* view_uri = core_->view != nullptr ? webkit_web_view_get_uri(core_->view) : nullptr;
  const bool from_page = webkit_uri_scheme_request_get_web_view(request) == core_->view && view_uri != nullptr &&
                         core_->config.page.origin.contains(view_uri);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!from_page || g_strcmp0(method, "POST") != 0 || header(request, kBridgeTokenHeader) != token_) {
    zenvara_core::log::warn(kLogTarget, "Refused a bridge call from outside the page's bridge (top document {})",
                            view_uri != nullptr ? view_uri : "none");
    finish_scheme_request(request, text_answer(403, "Forbidden", "text/plain", std::string(kOutsideCall)));
    return true;
  }

  if (call == "events") {
    // One waits at a time: a second one takes the first one's place, which
    // gets an empty batch.
    if (waiting_) finish_scheme_request(waiting_.get(), answer_for(std::string("[]")));
    waiting_ = retain(request);
    answer_events();
    return true;
  }
  constexpr std::string_view kInvoke = "invoke/";
  const bool invoke = call.starts_with(kInvoke);
  const auto command = invoke ? decoded(call.substr(kInvoke.size())) : std::optional<std::string>(call);
  auto pending = std::make_shared<SchemeReply>(request);
  Responder respond(command.value_or(std::string(call)), [pending](CommandResult result) { pending->send(result); });
  if (!command) {
    respond(std::unexpected(std::string("the command name is not text")));
    return true;
  }

  if (invoke) {
    auto args = body(request, kMaxArgumentsBytes);
    if (!args) {
      respond(std::unexpected(fmt::format("the arguments of `{}` are over {} bytes", *command, kMaxArgumentsBytes)));
      return true;
    }
    CommandRequest command_request{*command, args->empty() ? std::string("{}") : std::move(*args)};
    bool handled = false;
    try {
      handled = commands_ && commands_(AppHandle(core_), command_request, respond);
    } catch (const std::exception& error) {
      zenvara_core::log::error(kLogTarget, "Command {} failed: {}", *command, error.what());
      respond(std::unexpected(fmt::format("command `{}` failed", *command)));
      return true;
    }
    if (!handled) respond(std::unexpected(unknown_command_error(*command)));
  } else if (call == "version") {
    respond(zenvara_core::json::Writer().string(core_->config.version).take());
  } else if (call == "close") {
    respond(std::string("null"));
    AppHandle(core_).close_window();
  } else {
    respond(std::unexpected(fmt::format("unknown bridge call `{}`", call)));
  }
  return true;
}

void BridgeChannel::deliver(std::string event, zenvara_core::json::Text payload) {
  if (!events_.push(std::move(event), std::move(payload)) && !events_overflowed_) {
    zenvara_core::log::warn(kLogTarget, "The page has not taken its events for a while: dropping the oldest");
    events_overflowed_ = true;
  }
  answer_events();
}

void BridgeChannel::answer_events() {
  if (!waiting_ || events_.empty()) return;
  events_overflowed_ = false;
  const auto request = std::move(waiting_);
  finish_scheme_request(request.get(), answer_for(events_.take_batch()));
}

}  // namespace zenvara_app::shell
