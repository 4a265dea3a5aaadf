#pragma once
// The WebSocket wire format (RFC 6455) as this server speaks it: it sends
// text, ping, pong and close frames, and takes from a client nothing but
// control frames. The page never sends data, so a data frame is refused at
// its first two bytes and no message is ever assembled.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zenvara_app::serve {

enum class Opcode : std::uint8_t { continuation = 0x0, text = 0x1, binary = 0x2, close = 0x8, ping = 0x9, pong = 0xA };

/// Close codes this server sends.
namespace close_code {
inline constexpr std::uint16_t normal = 1000;
inline constexpr std::uint16_t going_away = 1001;
inline constexpr std::uint16_t protocol_error = 1002;
inline constexpr std::uint16_t policy_violation = 1008;
}  // namespace close_code

/// The Sec-WebSocket-Accept value for a client's Sec-WebSocket-Key.
std::string websocket_accept(std::string_view key);

/// Whether a Sec-WebSocket-Key is what RFC 6455 asks for: 16 bytes in base64.
bool valid_websocket_key(std::string_view key);

/// One whole, unmasked server frame with FIN set.
std::string server_frame(Opcode opcode, std::string_view payload);

/// A close frame's payload: the code, then the reason (at most 123 bytes are kept).
std::string close_payload(std::uint16_t code, std::string_view reason);

/// A control frame a client sent, unmasked.
struct ControlFrame {
  Opcode opcode = Opcode::ping;
  std::string payload;
};

/// The client broke the rules: close with this code and reason.
struct FrameRefusal {
  std::uint16_t code = close_code::protocol_error;
  std::string_view reason;
};

/// Not enough bytes yet for a whole frame.
struct NeedMore {};

struct ParsedFrame {
  std::variant<NeedMore, ControlFrame, FrameRefusal> outcome;
  /// Bytes of the input taken by the frame (0 unless a ControlFrame).
  std::size_t consumed = 0;
};

/// Reads the first client frame in `bytes`. A data or continuation frame is
/// refused (1008) as soon as its first byte is seen; an unmasked frame, one
/// with reserved bits, an unknown opcode, or a control frame that is
/// fragmented or longer than 125 bytes is a protocol error (1002). So a
/// client can never make the server hold more than one control frame.
ParsedFrame parse_client_frame(std::string_view bytes);

}  // namespace zenvara_app::serve
