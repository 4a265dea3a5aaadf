/*
 * Carries one TCP connection from its first request to its end. run() starts the watchdog, then
 * serve_http() collects bytes in input_ and answers request after request; once a 101 answer is
 * written, serve_websocket() goes on with whatever input_ still holds. Time limits share one
 * deadline_: progress moves it, and when it passes watch() closes the socket, so that pending
 * reads and writes fail and their coroutines return. WebSocket frames leave through a single
 * write_frames() coroutine, guarded by writing_, which picks up what was queued meanwhile. The
 * state has no locks, so everything here must run on the server's one thread.
 */
#include "serve/connection.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <utility>

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>

#include "page/content_policy.hpp"
#include "serve/fan_out.hpp"
#include "serve/request_rules.hpp"
#include "serve/server_core.hpp"
#include "serve/websocket_frames.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/runtime/runtime.hpp"

namespace zenvara_app::serve::detail {
namespace {

namespace log = zenvara_core::log;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Asset names carry a hash of their content.
constexpr std::string_view kAssetCacheControl = "public, max-age=31536000, immutable";
// No page of another site may show ours in a frame.
constexpr std::string_view kFrameAncestors = "; frame-ancestors 'none'";
// Reads take at most this much at a time; a head is at most the limit.
constexpr std::size_t kReadChunk = 16 * 1024;
// Large messages go out in pieces, each counting as progress of a slow reader.
constexpr std::size_t kWriteChunk = 64 * 1024;
// After an answer that closes the connection, what the client still sends
// is read and dropped for a moment, so that closing does not reset the
// connection before the client has read the answer.
constexpr auto kLingerTime = 2s;
// Bounds the same drain by volume: whichever of the two limits is reached first ends it.
constexpr std::size_t kLingerBytes = 1024 * 1024;
// How long a closing WebSocket waits for the client's close frame, and how
// much else it reads (and drops) meanwhile.
constexpr auto kCloseWait = 5s;
constexpr std::size_t kCloseDrainBytes = 64 * 1024;

}  // namespace

// Moving the deadline later costs only an assignment, cheap enough for every read and written
// piece. An earlier deadline passed without `sooner` goes unnoticed until the old one wakes the
// watchdog.
void Connection::set_deadline(Clock::time_point deadline, bool sooner) {
  deadline_ = deadline;
  // The watchdog wakes at the old deadline and waits again for a later one;
  // only a sooner one must wake it now.
  if (sooner) watchdog_.cancel();
}

// Expiry and cancel() both wake the wait, so the error says nothing useful; comparing the clock
// with deadline_ decides. Holding `self` keeps the connection alive while this coroutine sleeps.
asio::awaitable<void> Connection::watch() {
  auto self = shared_from_this();
  while (socket_.is_open()) {
    watchdog_.expires_at(deadline_);
    std::error_code ignored;
    co_await watchdog_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    // end() may have closed the socket during the wait; then there is nothing left to time out.
    if (!socket_.is_open()) break;
    if (Clock::now() >= deadline_) {
      // Only a WebSocket that has not begun to close is worth a log line; HTTP time-outs and an
      // unanswered close frame end silently.
      if (is_client() && !closing_ && deadline_reason_ != nullptr) {
        log::info(kLogTarget, "Dropped socket client {} on {}: {}", peer_, path_of(*kind_), deadline_reason_);
      }
      end();
      break;
    }
  }
}

// May be called more than once, as errors on a closed socket are ignored. Cancelling both timers
// wakes watch() and ping(), which see the closed socket and return; otherwise they would keep the
// object alive until their timers ran out. The entry in core_.clients stays for now.
void Connection::end() {
  std::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  watchdog_.cancel();
  pinger_.cancel();
}

// Appends to input_ and returns the number of bytes, with 0 meaning that the connection is over,
// whether by an error, the client's end of stream or our own end().
asio::awaitable<std::size_t> Connection::read_some() {
  // Wait first and read after, into a buffer on the stack: an idle
  // connection holds no read buffer.
  for (;;) {
    std::error_code error;
    co_await socket_.async_wait(tcp::socket::wait_read, asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return 0;
    // No value means the socket had nothing to read after all, so wait again instead of ending the
    // connection.
    if (auto taken = take_available()) co_return *taken;
  }
}

// A plain function on purpose: a buffer local to the coroutine could end up in its heap-allocated
// frame and last as long as the wait.
std::optional<std::size_t> Connection::take_available() {
  std::array<char, kReadChunk> buffer;
  std::error_code error;
  const std::size_t n = socket_.read_some(asio::buffer(buffer), error);
  if (error == asio::error::would_block || error == asio::error::try_again) return std::nullopt;
  // The client's orderly close arrives here too, as asio reports it as the error eof.
  if (error) return 0;
  input_.append(buffer.data(), n);
  return n;
}

asio::awaitable<void> Connection::run() {
  auto self = shared_from_this();
  zenvara_core::runtime::spawn(socket_.get_executor(), "serve connection watchdog", watch());
  try {
    // serve_http() stores kind_ before it returns true, so it has a value here.
    if (co_await serve_http()) co_await serve_websocket(*kind_);
  } catch (const std::exception& error) {
    log::warn(kLogTarget, "Connection from {} ended: {}", peer_, error.what());
  }
  // Reached after a normal return and after a caught exception alike. core_.clients holds a raw
  // pointer to a WebSocket connection, so the core must be told before this coroutine lets go of
  // `self`.
  end();
  core_.forget(*this);
}

// Returns true only after an upgrade; false tells run() to end the connection. At the top of each
// round input_ starts where the next request should, and may already hold all of it.
asio::awaitable<bool> Connection::serve_http() {
  const auto& limits = core_.options.limits;
  for (;;) {
    // Between requests: the next may already be here (pipelined).
    set_deadline(Clock::now() + (input_.empty() ? limits.idle_timeout : limits.request_head_timeout), true);
    // The head's time-out starts with its first byte and is not renewed by later ones, so a client
    // sending one byte at a time must still finish within it.
    bool started = !input_.empty();
    std::optional<std::size_t> head_end;
    for (;;) {
      // Empty lines before a request are allowed, and skipped.
      while (input_.starts_with("\r\n")) input_.erase(0, 2);
      if ((head_end = find_head_end(input_))) break;
      // No end of the head in this many bytes: refuse now rather than let input_ grow.
      if (input_.size() >= limits.max_header_bytes) {
        const auto refusal = oversized_head(input_);
        auto response = text_response(refusal.status, refusal.reason);
        response.close = true;
        co_await write(nullptr, response);
        co_return false;
      }
      if (co_await read_some() == 0) co_return false;
      if (!started) {
        started = true;
        set_deadline(Clock::now() + limits.request_head_timeout, true);
      }
    }
    // A complete head can still be too long, since one read adds up to 16384 bytes. Were the limit
    // 8192, with 8000 bytes held, the next read could complete a head of 20000.
    if (*head_end > limits.max_header_bytes) {
      // Looks only at the bytes within the limit, so the choice between 414 and 431 does not
      // depend on how the bytes were split into reads.
      const auto refusal = oversized_head(std::string_view(input_).substr(0, limits.max_header_bytes));
      auto response = text_response(refusal.status, refusal.reason);
      response.close = true;
      co_await write(nullptr, response);
      co_return false;
    }

    auto head = parse_request_head(std::string_view(input_).substr(0, *head_end));
    // After a malformed head nobody knows where the next request starts, so the connection has to
    // close.
    if (!head) {
      auto response = text_response(head.error().status, head.error().reason);
      response.close = true;
      co_await write(nullptr, response);
      co_return false;
    }
    // The answer may wait for the data service; a client that stops
    // reading it is closed after the idle time-out.
    set_deadline(Clock::now() + limits.idle_timeout);
    auto response = co_await answer(*head);
    // A body is never read: the connection ends after the answer.
    if (!response.upgrade && (head->has_body() || !head->keep_alive || core_.stopping)) response.close = true;
    if (!co_await write(&*head, response)) co_return false;
    if (response.upgrade) {
      // Removes the head alone: frames the client sent right behind it stay for serve_websocket().
      input_.erase(0, *head_end);
      input_.shrink_to_fit();
      // From here on is_client() is true and kind() may be called.
      kind_ = response.upgrade;
      co_return true;
    }
    if (response.close) co_return false;
    // Waits until the answer is written, as `head` was parsed from these bytes; pipelined requests
    // behind it move to the front.
    input_.erase(0, *head_end);
    // Idle keep-alive connections may be many: they keep no buffer.
    if (input_.empty()) std::string().swap(input_);
  }
}

// Checks run from the general to the particular: method, body, host, then route. The host check
// comes before routing, so it covers page files and sockets as well as the API. HEAD is answered
// like GET, and write() leaves out the body.
asio::awaitable<Response> Connection::answer(const RequestHead& head) {
  const auto& limits = core_.options.limits;
  const bool head_only = head.method == "HEAD";
  if (head.method != "GET" && !head_only) {
    auto response = text_response(405, "Method Not Allowed");
    response.add("Allow", "GET, HEAD");
    co_return response;
  }
  // A transfer coding gives no length in advance, so it is refused outright. A declared body
  // within the limit passes, but serve_http() closes the connection after the answer.
  if (head.transfer_encoding || head.content_length.value_or(0) > limits.max_body_bytes) {
    co_return text_response(413, "Content Too Large");
  }
  if (!core_.host_allowed(head.host)) {
    core_.refused_hosts.warn("Refused a request for host \"{}\" from {}", head.host, peer_);
    co_return text_response(403, "Forbidden", "Forbidden: unknown host");
  }

  const Route route = route_for(head.path);
  switch (route.kind) {
    case Route::Kind::missions:
      co_return core_.api.missions(head);
    case Route::Kind::trajectory:
      co_return co_await core_.api.trajectory(head, route.key);
    case Route::Kind::status:
      co_return core_.api.status();
    case Route::Kind::dsn_socket:
      co_return answer_upgrade(head, SocketKind::dsn);
    case Route::Kind::events_socket:
      co_return answer_upgrade(head, SocketKind::events);
    case Route::Kind::page_file:
      co_return page_file(head.path);
  }
  // Reached by a route of none of the kinds above.
  co_return text_response(404, "Not Found");
}

// Decides on the handshake and builds the answer, but registers nothing: the client is counted in
// serve_websocket(), after the 101 has gone out.
Response Connection::answer_upgrade(const RequestHead& head, SocketKind kind) {
  const auto& limits = core_.options.limits;
  const char* path = path_of(kind);
  // answer() lets HEAD through, so the method is checked again. "Connection: keep-alive, Upgrade"
  // passes, as tokens are compared one by one and without case. A body is refused because its
  // bytes would be taken for frames.
  if (head.method != "GET" || !head.field_has_token("Upgrade", "websocket") ||
      !head.field_has_token("Connection", "upgrade") || head.has_body()) {
    auto response = text_response(426, "Upgrade Required", "Upgrade Required: this path is a WebSocket");
    response.add("Upgrade", "websocket");
    return response;
  }
  // A missing field compares unequal to "13" and is refused as well.
  if (head.field("Sec-WebSocket-Version") != "13") {
    auto response = text_response(426, "Upgrade Required", "Upgrade Required: WebSocket version 13");
    response.add("Sec-WebSocket-Version", "13");
    return response;
  }
  const auto key = head.field("Sec-WebSocket-Key");
  if (!key || !valid_websocket_key(*key)) return text_response(400, "Bad Request", "Bad Request: Sec-WebSocket-Key");
  const auto origin = head.field("Origin");
  if (!websocket_origin_allowed(origin, head.host, core_.options.public_origin)) {
    core_.refused_sockets.warn("Refused a socket on {} for a page of {} from {}", path, origin.value_or(""), peer_);
    return text_response(403, "Forbidden", "Forbidden: cross-origin socket");
  }
  // The limit is the number of clients allowed: with a limit of 100, the hundredth is accepted and
  // the next gets a 503. A stopping server gives the same answer.
  if (core_.stopping || core_.clients.size() >= limits.max_websockets) {
    core_.refused_sockets.warn("Refused a socket on {} from {}: {} clients already", path, peer_, core_.clients.size());
    auto response = text_response(503, "Service Unavailable");
    response.add("Retry-After", "30");
    return response;
  }
  if (const auto mine = count_of(core_.clients_by_address, address_); mine >= limits.max_websockets_per_address) {
    core_.refused_sockets.warn("Refused a socket on {} from {}: {} clients of that address already", path, peer_, mine);
    auto response = text_response(429, "Too Many Requests");
    response.add("Retry-After", "30");
    return response;
  }
  Response response;
  response.status = 101;
  response.reason = "Switching Protocols";
  // A 101 has neither length nor body; what follows its head is already WebSocket data.
  response.has_length = false;
  response.add("Upgrade", "websocket");
  response.add("Connection", "Upgrade");
  // Derived from the client's key, which proves to it that the server understood the handshake.
  response.add("Sec-WebSocket-Accept", websocket_accept(*key));
  // This is what makes serve_http() hand over to serve_websocket().
  response.upgrade = kind;
  return response;
}

Response Connection::page_file(std::string_view path) {
  auto file = core_.options.page.lookup(path);
  if (!file) return text_response(404, "Not Found");
  Response response;
  std::string content_type(file->mime_type);
  if (content_type.starts_with("text/")) content_type += "; charset=utf-8";
  response.add("Content-Type", content_type);
  // Compares the file's own type, since content_type now reads "text/html; charset=utf-8".
  if (file->mime_type == "text/html") {
    // Every document gets a nonce of its own, so it must never come from a cache.
    const auto nonce = page::make_nonce();
    const auto policy =
        page::policy_with_nonce(core_.options.policy.content_security_policy, nonce) + std::string(kFrameAncestors);
    // The header must carry the same nonce as the body below, or the browser will not match the
    // two.
    response.add("Content-Security-Policy", policy);
    response.add("Cache-Control", "no-store");
    gsize size = 0;
    // The pointer refers to memory owned by file->bytes, so `file` has to outlive its use.
    const auto* data = static_cast<const char*>(g_bytes_get_data(file->bytes.get(), &size));
    response.body = payload_of(
        page::replace_placeholder(std::string_view(data, size), core_.options.policy.nonce_placeholder, nonce));
  } else {
    // "no-cache" lets a browser keep the file but makes it ask again before each use, so files
    // with fixed names stay current.
    response.add("Cache-Control", path.starts_with("/assets/") ? kAssetCacheControl : "no-cache");
    response.body = payload_of(file->bytes);
  }
  return response;
}

// Returns false if the answer could not be sent in full. `head` is null when the request was
// refused before it could be parsed.
asio::awaitable<bool> Connection::write(const RequestHead* head, const Response& response) {
  std::string text = fmt::format("HTTP/1.1 {} {}\r\nDate: {}\r\nX-Content-Type-Options: nosniff\r\n", response.status,
                                 response.reason, core_.date.now());
  text += response.fields;
  if (response.has_length) text += fmt::format("Content-Length: {}\r\n", response.body.bytes.size());
  // The 101 brings its own Connection field from answer_upgrade().
  if (response.status != 101) {
    if (response.close) {
      text += "Connection: close\r\n";
    } else if (head != nullptr && head->minor_version == 0) {
      // HTTP/1.0 closes by default, so staying open must be said; in HTTP/1.1 it goes without
      // saying.
      text += "Connection: keep-alive\r\n";
    }
  }
  text += "\r\n";
  // An answer to HEAD keeps the Content-Length of the full body but sends none of it.
  const bool with_body = response.has_length && (head == nullptr || head->method != "HEAD");
  // Head and body go out in one write without copying the body. The buffers only point at `text`
  // and `response`, so both must live until the write completes.
  std::array<asio::const_buffer, 2> buffers{asio::buffer(text),
                                            asio::buffer(response.body.bytes.data(), with_body ? response.body.bytes.size() : 0)};
  set_deadline(Clock::now() + core_.options.limits.idle_timeout);
  std::error_code error;
  co_await asio::async_write(socket_, buffers, asio::redirect_error(asio::use_awaitable, error));
  if (error) co_return false;
  if (response.close) co_await linger();
  co_return true;
}

// Ends our sending side, so the client sees the end of the answer, then discards input until the
// client closes, kLingerBytes is reached or the watchdog closes the socket.
asio::awaitable<void> Connection::linger() {
  std::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  set_deadline(Clock::now() + kLingerTime, true);
  std::array<char, 4096> sink{};
  for (std::size_t dropped = 0; dropped < kLingerBytes;) {
    std::error_code error;
    const auto n = co_await socket_.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, error));
    if (error) break;
    dropped += n;
  }
}

asio::awaitable<void> Connection::serve_websocket(SocketKind kind) {
  const auto& limits = core_.options.limits;
  // From here on the server's broadcasts reach this connection.
  core_.clients.insert(this);
  ++core_.clients_by_address[address_];
  log::debug(kLogTarget, "Socket client {} on {} connected ({} in all)", peer_, path_of(kind), core_.clients.size());
  std::error_code ignored;
  // Caps what the system buffers for a slow reader, so that a backlog shows up in send() sooner.
  // Failure is ignored, as the default size works too.
  socket_.set_option(asio::socket_base::send_buffer_size(limits.websocket_send_buffer_bytes), ignored);
  deadline_reason_ = "it answers no ping";
  set_deadline(Clock::now() + limits.websocket_timeout);
  zenvara_core::runtime::spawn(socket_.get_executor(), "serve socket pinger", ping());

  if (kind == SocketKind::events) {
    // The status as it is now, so that the page need not ask for it.
    send(text_frame(status_message(core_.service->status())));
  } else if (core_.latest_snapshot) {
    // A new client gets the latest snapshot at once instead of waiting for the next broadcast.
    send(core_.latest_snapshot);
  }

  bool refused = false;
  std::size_t drained = 0;
  for (;;) {
    // Whole frames first: the client may have sent some with its upgrade.
    for (;;) {
      auto parsed = parse_client_frame(input_);
      if (std::holds_alternative<NeedMore>(parsed.outcome)) break;
      if (auto* refusal = std::get_if<FrameRefusal>(&parsed.outcome)) {
        // The page sends nothing; whatever does is not the page.
        if (!refused) log::debug(kLogTarget, "Closing socket client {}: {}", peer_, refusal->reason);
        refused = true;
        // Does nothing if a close has already begun, so repeated refusals send one close frame.
        close(refusal->code, refusal->reason);
        break;
      }
      auto& frame = std::get<ControlFrame>(parsed.outcome);
      input_.erase(0, parsed.consumed);
      if (input_.empty()) std::string().swap(input_);
      if (frame.opcode == Opcode::ping) {
        send_control(std::make_shared<const std::string>(server_frame(Opcode::pong, frame.payload)));
      } else if (frame.opcode == Opcode::close) {
        close_received_ = true;
        // Both close frames have now passed, so the connection can end. If ours is still queued,
        // write_frames() sees close_received_ and ends it after sending.
        if (close_sent_) co_return;
        // The code is two bytes, high byte first: 0x03 0xE8 gives (3 << 8) | 232 = 1000. The casts
        // to unsigned matter where char is signed, as 0xE8 would otherwise turn negative and spoil
        // the upper bits.
        const auto code = frame.payload.size() >= 2
                              ? static_cast<std::uint16_t>((static_cast<std::uint8_t>(frame.payload[0]) << 8) |
                                                           static_cast<std::uint8_t>(frame.payload[1]))
                              : close_code::normal;
        close(code, {});
      }
    }
    if (refused) {
      // Waiting for the client's close frame: what else comes is dropped, up to a point.
      drained += input_.size();
      std::string().swap(input_);
      if (drained > kCloseDrainBytes) co_return;
    }
    if (co_await read_some() == 0) co_return;
    // Any input counts as a sign of life, except while closing: the client must not stretch the
    // wait that close() has set.
    if (!closing_) set_deadline(Clock::now() + limits.websocket_timeout);
  }
}

void Connection::send(const Frame& frame) {
  if (closing_ || !socket_.is_open()) return;
  if (!writing_) {
    // Set before the writer is spawned, not inside it: a second send() before it first runs would
    // otherwise start another writer, and their frames would mix.
    writing_ = true;
    zenvara_core::runtime::spawn(socket_.get_executor(), "serve socket writer", write_frames(frame));
  } else if (!waiting_) {
    waiting_ = frame;
  } else {
    drop("it has stopped reading");
  }
}

// Unlike send(), never drops the client: a newer control frame replaces the one waiting, so they
// cannot pile up.
void Connection::send_control(Frame frame) {
  if (closing_ || !socket_.is_open()) return;
  if (!writing_) {
    writing_ = true;
    zenvara_core::runtime::spawn(socket_.get_executor(), "serve socket writer", write_frames(std::move(frame)));
  } else {
    control_ = std::move(frame);
  }
}

// Setting closing_ turns later calls of send(), send_control() and close() into no-ops. Queued
// frames are discarded, but the one in flight is finished first, as a close frame in its middle
// would break the framing.
void Connection::close(std::uint16_t code, std::string_view reason) {
  if (closing_ || !socket_.is_open()) return;
  closing_ = true;
  waiting_.reset();
  control_.reset();
  set_deadline(Clock::now() + kCloseWait, true);
  auto frame = std::make_shared<const std::string>(server_frame(Opcode::close, close_payload(code, reason)));
  if (!writing_) {
    writing_ = true;
    zenvara_core::runtime::spawn(socket_.get_executor(), "serve socket writer", write_frames(std::move(frame)));
  } else {
    close_frame_ = std::move(frame);
  }
}

// Sends no close frame, since a client that has stopped reading would not get it. Needs kind_ to
// be set. The pending read then fails, and run() does the rest.
void Connection::drop(const char* why) {
  if (!socket_.is_open()) return;
  log::info(kLogTarget, "Dropped socket client {} on {}: {}", peer_, path_of(*kind_), why);
  end();
}

// The only writer of frames while it runs; it goes on until the slots are empty, the close frame
// is out or a write fails.
asio::awaitable<void> Connection::write_frames(Frame first) {
  auto self = shared_from_this();
  const auto timeout = core_.options.limits.websocket_timeout;
  Frame frame = std::move(first);
  while (frame) {
    // The low four bits of a frame's first byte are its opcode: 0x88 gives 8, a close, while 0x89
    // gives 9, a ping.
    const bool is_close = frame->size() >= 1 && (static_cast<std::uint8_t>((*frame)[0]) & 0x0F) == 0x8;
    for (std::size_t at = 0; at < frame->size();) {
      // A frame of 150000 bytes goes out as 65536, 65536 and 18928.
      const std::size_t piece = std::min(kWriteChunk, frame->size() - at);
      std::error_code error;
      co_await asio::async_write(socket_, asio::buffer(frame->data() + at, piece),
                                 asio::redirect_error(asio::use_awaitable, error));
      // Only stops writing; the read loop or the watchdog ends the connection.
      if (error) {
        writing_ = false;
        co_return;
      }
      at += piece;
      // Taking data is a sign of life, as a pong is.
      if (!closing_) set_deadline(Clock::now() + timeout);
    }
    if (is_close) {
      close_sent_ = true;
      writing_ = false;
      std::error_code ignored;
      // If the client's close frame is already here, nothing is left to wait for. Otherwise only
      // our sending side shuts, and serve_websocket() reads on for that frame until the deadline
      // from close().
      if (close_received_) {
        end();
      } else {
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
      }
      co_return;
    }
    // Taking a frame also empties its slot for the next one. With all slots empty `frame` becomes
    // null and the loop ends.
    if (close_frame_) {
      frame = std::exchange(close_frame_, nullptr);
    } else if (control_) {
      frame = std::exchange(control_, nullptr);
    } else {
      frame = std::exchange(waiting_, nullptr);
    }
  }
  // Nothing suspends between finding the slots empty and this line, so no frame can be queued in
  // between and left behind.
  writing_ = false;
}

// Sends the first ping after one full interval. The interval must be shorter than
// websocket_timeout, or a quiet client would run out of time before being asked for a pong.
asio::awaitable<void> Connection::ping() {
  auto self = shared_from_this();
  const auto interval = core_.options.limits.websocket_ping_interval;
  auto frame = std::make_shared<const std::string>(server_frame(Opcode::ping, {}));
  while (socket_.is_open() && !closing_) {
    pinger_.expires_after(interval);
    std::error_code error;
    co_await pinger_.async_wait(asio::redirect_error(asio::use_awaitable, error));
    // end() cancels the timer, but close() does not, so closing_ is checked again after the wait.
    if (error || !socket_.is_open() || closing_) break;
    send_control(frame);
  }
}

}  // namespace zenvara_app::serve::detail
