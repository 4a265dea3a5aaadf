/*
 * Serves the page's files to WebKit under a URI scheme of their own. Each request goes to the
 * interceptor first; if that declines, `respond` looks the file up and `finish_scheme_request`
 * sends the result with its headers. HTML documents get a nonce that matches their policy header
 * and, when the background font check is ready in time, an added style rule. `narrow_font_stacks`
 * sets the future that `respond` reads, without a lock, so the two must not run at the same time.
 */
#include "shell/page_scheme.hpp"

#include <libsoup/soup.h>

#include <chrono>
#include <utility>

#include "page/content_policy.hpp"
#include "page/font_stacks.hpp"
#include "shell/installed_fonts.hpp"
#include "shell/log_target.hpp"
#include "zenvara_core/log/log.hpp"

namespace zenvara_app::shell {
namespace {

// A document does not wait longer for the font check (a first start may
// build fontconfig's caches): it goes out with the stacks as written.
constexpr std::chrono::milliseconds kFontCheckWait{250};

// Allocated in `install` and deleted by WebKit's destroy callback; it keeps the scheme alive for
// as long as requests can arrive.
struct SchemeHandler {
  std::shared_ptr<const PageScheme> scheme;
  SchemeInterceptor intercept;
};

void handle_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& handler = *static_cast<const SchemeHandler*>(data);
  // True means the interceptor has taken over the answer, perhaps for later, so the request must
  // not be finished here as well.
  if (handler.intercept && handler.intercept(request)) return;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  SchemeResponse answer = handler.scheme->respond(uri != nullptr ? uri : "");
  if (answer.status != 200)
    zenvara_core::log::debug(kLogTarget, "No page file for {}", uri != nullptr ? uri : "");
  finish_scheme_request(request, answer);
}

}  // namespace

GBytesPtr owned_bytes(std::string text) {
  // Read before the move empties `text`. The string then lives on the heap until the last
  // reference to the bytes goes, so its data is not copied again.
  const auto length = text.size();
  auto* owned = new std::string(std::move(text));
  return GBytesPtr(g_bytes_new_with_free_func(
      owned->data(), length, [](gpointer held) { delete static_cast<std::string*>(held); }, owned));
}

void finish_scheme_request(WebKitURISchemeRequest* request, const SchemeResponse& answer) {
  const auto size = static_cast<gint64>(g_bytes_get_size(answer.body.get()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(answer.body.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
  // The copies add the terminating zero that a string_view may lack, and last until the call
  // returns.
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                        std::string(answer.reason).c_str());
  webkit_uri_scheme_response_set_content_type(response.get(), std::string(answer.mime_type).c_str());
  // The response takes the headers over.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Headers of our own replace the response's: the type must be among them,
  // or "nosniff" turns stylesheets away. The page's text files are UTF-8.
  std::string content_type(answer.mime_type);
  // "text/css" becomes "text/css; charset=utf-8", while "image/png" stays as it is.
  if (content_type.starts_with("text/")) content_type += "; charset=utf-8";
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  if (!answer.content_security_policy.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", answer.content_security_policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

PageScheme::PageScheme(page::PageAssets assets, page::PagePolicy policy, page::PageOrigin origin)
    : assets_(std::move(assets)), policy_(std::move(policy)), origin_(std::move(origin)) {}

SchemeResponse PageScheme::respond(std::string_view uri) const {
  SchemeResponse answer;
  // Made anew for each answer: the same value goes into the policy and the document, and the
  // engine rejects nonces that differ. The 404 answer carries the policy too.
  answer.nonce = page::make_nonce();
  answer.content_security_policy = page::policy_with_nonce(policy_.content_security_policy, answer.nonce);
  const auto path = origin_.path_of(uri);
  // An empty path skips the lookup and ends in the 404 branch.
  auto file = path.empty() ? std::nullopt : assets_.lookup(path);
  if (!file) {
    static constexpr std::string_view kBody = "Not Found";
    answer.status = 404;
    answer.reason = "Not Found";
    answer.mime_type = "text/plain";
    // The bytes only point at `kBody`, which is static and so outlives every answer.
    answer.body.reset(g_bytes_new_static(kBody.data(), kBody.size()));
    return answer;
  }
  answer.status = 200;
  answer.reason = "OK";
  answer.mime_type = file->mime_type;
  if (file->mime_type == "text/html") {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(file->bytes.get(), &size));
    std::string_view document_text(data, size);
    std::string narrowed;
    // The future is invalid when no check was started, and waiting on an invalid one is undefined,
    // so `valid` comes first.
    const bool ready = font_rule_.valid() && font_rule_.wait_for(kFontCheckWait) == std::future_status::ready;
    if (ready) {
      // `narrowed` is declared outside this block because `document_text` views it afterwards. The
      // style is added with the placeholder, so this has to precede the replacement below, which
      // puts the real nonce in.
      narrowed = page::with_style(document_text, font_rule_.get(), policy_.nonce_placeholder);
      document_text = narrowed;
    }
    std::string document = page::replace_placeholder(document_text, policy_.nonce_placeholder, answer.nonce);
    answer.body = owned_bytes(std::move(document));
  } else {
    answer.body = std::move(file->bytes);
  }
  return answer;
}

void PageScheme::narrow_font_stacks() {
  std::vector<page::FontStack> stacks;
  for (const auto& sheet : assets_.files_of_type("text/css")) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(sheet.bytes.get(), &size));
    for (auto& stack : page::font_stacks(std::string_view(data, size))) stacks.push_back(std::move(stack));
  }
  // No thread is started then, and `respond` sends documents without waiting.
  if (stacks.empty()) return;
  // The task owns its stacks and touches no member of the scheme. Releasing the last copy of this
  // future blocks until the task has ended.
  font_rule_ = std::async(std::launch::async, [stacks = std::move(stacks)] {
                 return page::narrowed_font_stacks(stacks, font_family_installed);
               }).share();
}

void PageScheme::install(std::shared_ptr<const PageScheme> scheme, WebKitWebContext* context,
                         SchemeInterceptor intercept) {
  // Copied first, because the next line moves `scheme` away and leaves it null.
  const std::string name = scheme->origin_.scheme;
  auto* data = new SchemeHandler{std::move(scheme), std::move(intercept)};
  webkit_web_context_register_uri_scheme(
      context, name.c_str(), handle_request, data,
      [](gpointer held) { delete static_cast<SchemeHandler*>(held); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // A secure context, like an https page: some engine features need one.
  webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
}

}  // namespace zenvara_app::shell
