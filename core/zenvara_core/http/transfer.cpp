/*
 * Configures one curl easy handle, collects its response through callbacks and turns the end
 * result into a Response or an Error. The engine calls prepare before attaching the handle to its
 * multi handle, and outcome once curl reports the transfer done. In between, on_header and on_body
 * record status, length, body and the reason for a deliberate abort in the Transfer itself. An
 * abort reaches outcome as an ordinary curl failure, so those recorded flags are read before the
 * curl code.
 */
#include "zenvara_core/http/transfer.hpp"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <fmt/format.h>

#include "zenvara_core/text/ascii.hpp"
#include "zenvara_core/text/decimal.hpp"

namespace zenvara_core::http {
namespace {

// Never reserve more than this up front, whatever a server declares.
constexpr std::uint64_t kMaxReserveBytes = 8 * 1024 * 1024;

// A header line without the white space around it and its line end.
std::string_view trim(std::string_view s) { return text::trim_end(text::trim_start(s, " \t"), " \t\r\n"); }

// Sees each header line of each response (interim 1xx and proxy answers
// included) before any of the body: the place to refuse a declared length.
std::size_t on_header(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  const std::string_view line = trim(std::string_view(buffer, bytes));

  // A status line starts a new response, so what an interim or proxy answer left behind is
  // cleared. In "HTTP/1.1 404 Not Found" the first space is at index 8, and the three characters
  // from index 9 give 404.
  if (line.starts_with("HTTP/")) {
    const auto space = line.find(' ');
    const std::string_view code = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1, 3);
    transfer.status = text::read_integer<int>(code);
    transfer.content_length.reset();
    transfer.headers_complete = false;
    return bytes;
  }
  if (line.empty()) {
    // Only the blank line that ends a final response's headers goes further. After a 100 the real
    // status line is still to come, and a blank line after trailers finds headers_complete already
    // set.
    if (!transfer.status || *transfer.status < 200 || transfer.headers_complete) return bytes;
    transfer.headers_complete = true;
    const auto& limit = transfer.plan.body_limit;
    // The size check comes before the status check, so a 404 that declares too long a body is
    // reported as too large rather than returned with its body skipped.
    if (limit && transfer.content_length && *transfer.content_length > *limit) {
      transfer.declared_too_large = true;
      return 0;  // aborts before any of the body is read
    }
    if (transfer.plan.skip_body_unless_success && (*transfer.status < 200 || *transfer.status > 299)) {
      // Returning 0 makes curl fail the transfer, but outcome treats this flag as success and
      // returns the status with an empty body.
      transfer.body_skipped = true;
      return 0;
    }
    // The declared length is only a hint for allocation: with no limit, 20 MiB declared reserves 8
    // MiB and 300 bytes declared reserves 300. Appending grows the buffer beyond that if needed.
    if (transfer.content_length) {
      transfer.body.reserve(static_cast<std::size_t>(
          std::min({*transfer.content_length, limit.value_or(kMaxReserveBytes), kMaxReserveBytes})));
    }
    return bytes;
  }
  if (transfer.headers_complete) return bytes;  // trailers of a chunked body
  const auto colon = line.find(':');
  if (colon != std::string_view::npos && text::equals_ignoring_case(line.substr(0, colon), "Content-Length")) {
    transfer.content_length = text::read_integer<std::uint64_t>(trim(line.substr(colon + 1)));
  }
  return bytes;
}

// Enforces the limit on bytes actually received, which also covers responses that declare no
// length. With a limit of 10 and 8 bytes held, a chunk of 2 is accepted, while a chunk of 3 is
// refused whole.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  const auto& limit = transfer.plan.body_limit;
  if (limit && transfer.body.size() + bytes > *limit) {
    transfer.received_too_large = true;
    return 0;  // anything but `bytes` ends the transfer
  }
  transfer.body.append(data, bytes);
  return bytes;
}

// Gathers the curl codes that outcome reports as ErrorKind::tls; a code not listed here falls
// through to its later, more general cases.
bool is_tls_failure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Gives curl raw pointers to this object, its error buffer and the upload body, so the Transfer
// must stay at one address until curl is done with it. The engine ensures that by moving only the
// unique_ptr. On an error the engine completes the request without attaching the handle.
std::expected<void, Error> Transfer::prepare() {
  easy.reset(curl_easy_init());
  if (!easy) return std::unexpected(Error{ErrorKind::other, "could not create a curl transfer", std::nullopt});
  CURL* h = easy.get();

  // Deliberately no Accept header either: the request carries Host and
  // whatever the caller configured, nothing of curl's own.
  headers.reset(curl_slist_append(nullptr, "Accept:"));
  if (headers && plan.upload) {
    // No "Expect: 100-continue" round trip: the bodies sent are small.
    curl_slist_append(headers.get(), "Expect:");
    // curl copies the string into the list, so the formatted temporary may go away after the call.
    curl_slist_append(headers.get(), fmt::format("Content-Type: {}", plan.upload->content_type).c_str());
  }
  if (!headers) return std::unexpected(Error{ErrorKind::other, "out of memory", std::nullopt});

  // curl reads a timeout of 0 as no timeout at all, so zero or negative values become 1 ms.
  const auto timeout_ms = static_cast<long>(std::max<std::int64_t>(plan.options.total_timeout.count(), 1));
  CURLcode code = CURLE_OK;
  // Keeps the first failure: once an option is refused, the remaining calls do nothing and the
  // check at the end reports that code.
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(h, option, value);
  };
  set(CURLOPT_PRIVATE, static_cast<void*>(this));
  set(CURLOPT_ERRORBUFFER, error_buffer.data());
  set(CURLOPT_URL, plan.url.c_str());
  // Only the web: a configured URL must not reach files or other protocols.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  if (plan.upload) {
    // The plan lives as long as the transfer, so curl reads the body in place.
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(plan.upload->body.size()));
    set(CURLOPT_POSTFIELDS, plan.upload->body.data());
  } else {
    set(CURLOPT_HTTPGET, 1L);
  }
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_TIMEOUT_MS, timeout_ms);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_HTTPHEADER, headers.get());
  // Without this option curl sends no User-Agent header.
  if (plan.options.user_agent) set(CURLOPT_USERAGENT, plan.options.user_agent->c_str());
  set(CURLOPT_HEADERFUNCTION, &on_header);
  set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  if (code != CURLE_OK) {
    return std::unexpected(Error{ErrorKind::other,
                                 fmt::format("error sending request for url ({}): could not set up the transfer: {}",
                                             loggable_url(plan.url), curl_easy_strerror(code)),
                                 std::nullopt});
  }
  return {};
}

// Call it once, after the transfer has ended: it moves the body out, and it still queries the easy
// handle, which outlives its removal from the multi handle.
std::expected<Response, Error> Transfer::outcome(CURLcode code) {
  // Error texts end up in log lines: credentials in the URL stay out of them.
  const std::string url = loggable_url(plan.url);
  // The status counts only when the final headers were complete; a connection lost after a 100 or
  // halfway through the headers yields an error without a status.
  const std::optional<int> final_status = headers_complete ? status : std::nullopt;

  if (declared_too_large) {
    return std::unexpected(Error{ErrorKind::too_large,
                                 fmt::format("response from url ({}) declares a body of {} bytes, above the limit of {} bytes",
                                             url, content_length.value_or(0), plan.body_limit.value_or(0)),
                                 final_status});
  }
  if (received_too_large) {
    return std::unexpected(Error{ErrorKind::too_large,
                                 fmt::format("response body from url ({}) exceeds the limit of {} bytes", url,
                                             plan.body_limit.value_or(0)),
                                 final_status});
  }
  if (code == CURLE_OK || body_skipped) {
    Response response;
    response.status = final_status.value_or(0);
    // A skipped body ends with a curl error code, so that path keeps the status parsed by
    // on_header; a normal finish prefers the one curl reports.
    if (code == CURLE_OK) {
      long reported = 0;
      if (curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &reported) == CURLE_OK && reported != 0) {
        response.status = static_cast<int>(reported);
      }
    }
    response.status_text = status_text(response.status);
    response.content_length = content_length;
    if (!body_skipped) response.body = std::move(body);
    return response;
  }

  // curl fills the buffer only when it has something specific to say; otherwise its generic text
  // for the code is used.
  const std::string detail = error_buffer[0] != '\0' ? std::string(error_buffer.data()) : curl_easy_strerror(code);
  // Complete headers mean the failure happened while the body was arriving, which selects the
  // opening words of each message below.
  const bool in_body = final_status.has_value();
  const std::string context = in_body ? fmt::format("error reading response body from url ({})", url)
                                      : fmt::format("error sending request for url ({})", url);
  auto fail = [&](ErrorKind kind, std::string_view what) {
    return std::unexpected(Error{kind, fmt::format("{}: {}", context, what), final_status});
  };

  // Specific causes are tested before the general body failure, so a time-out halfway through the
  // body keeps ErrorKind::timeout, though its message speaks of reading the body.
  if (code == CURLE_OPERATION_TIMEDOUT) {
    return fail(ErrorKind::timeout, fmt::format("operation timed out (limit {} ms for the whole request)",
                                                plan.options.total_timeout.count()));
  }
  if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
    return fail(ErrorKind::invalid_url, fmt::format("the url cannot be used ({})", detail));
  }
  if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY) {
    return fail(ErrorKind::resolve, fmt::format("host name did not resolve ({})", detail));
  }
  if (code == CURLE_COULDNT_CONNECT) {
    // curl uses one code for every failed connection; the system error number tells a refusal
    // apart from the rest. It stays 0 if curl cannot supply it.
    long os_error = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_OS_ERRNO, &os_error);
    if (os_error == ECONNREFUSED) return fail(ErrorKind::connect, "connection refused");
    return fail(ErrorKind::connect, fmt::format("could not connect ({})", detail));
  }
  if (is_tls_failure(code)) {
    return fail(ErrorKind::tls, code == CURLE_PEER_FAILED_VERIFICATION
                                    ? fmt::format("TLS certificate verification failed ({})", detail)
                                    : fmt::format("TLS handshake failed ({})", detail));
  }
  if (in_body) {
    return fail(ErrorKind::body_read, fmt::format("connection broke while the body was read ({})", detail));
  }
  if (code == CURLE_GOT_NOTHING) {
    return fail(ErrorKind::other, "server closed the connection without sending a response");
  }
  // What remains failed before the final headers were complete, so it is reported as a sending
  // error with curl's own detail.
  return fail(ErrorKind::other, detail);
}

}  // namespace zenvara_core::http
