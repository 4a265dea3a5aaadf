#pragma once
// What the web server sends: answers to requests, and the frames of its
// WebSockets, as bytes shared without copying. Internal to the server.

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "page/glib_ptr.hpp"

namespace zenvara_app::serve::detail {

using Clock = std::chrono::steady_clock;

/// Bytes that answers and WebSocket frames share without copying.
struct Payload {
  std::shared_ptr<const void> owner;  // null for static text
  std::string_view bytes;
};

Payload payload_of(std::string text);
Payload payload_of(const GBytesPtr& bytes);

using Frame = std::shared_ptr<const std::string>;

Frame text_frame(std::string_view text);

// What a WebSocket client is sent: DSN snapshots, or events.
enum class SocketKind { dsn, events };

inline const char* path_of(SocketKind kind) { return kind == SocketKind::dsn ? "/ws/dsn" : "/ws/events"; }

struct Response {
  unsigned status = 200;
  std::string_view reason = "OK";
  /// Further "Name: value\r\n" lines.
  std::string fields;
  Payload body;
  /// Content-Length is sent (all but 101 and 304).
  bool has_length = true;
  /// The connection ends after this answer.
  bool close = false;
  /// A 101: the connection is a WebSocket of this kind after it.
  std::optional<SocketKind> upgrade;

  void add(std::string_view name, std::string_view value) {
    fields.append(name).append(": ").append(value).append("\r\n");
  }
};

Response text_response(unsigned status, std::string_view reason, std::string_view text = {});

// "Mon, 14 Dec 2026 19:21:33 GMT", made once a second.
class DateField {
 public:
  std::string_view now() {
    const std::time_t second = std::time(nullptr);
    if (second != second_) {
      second_ = second;
      std::tm parts{};
      gmtime_r(&second, &parts);
      char text[40];
      const auto length = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
      value_.assign(text, length);
    }
    return value_;
  }

 private:
  std::time_t second_ = 0;
  std::string value_;
};

}  // namespace zenvara_app::serve::detail
