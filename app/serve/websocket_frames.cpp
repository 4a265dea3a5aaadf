/*
 * Turns WebSocket data into bytes and back without keeping any state: each function works on its
 * arguments alone. During the handshake the key is checked and then answered with a hash.
 * Afterwards server_frame builds what goes out, with close_payload supplying the body of a close
 * frame, and parse_client_frame judges the front of the bytes received. It reports a frame, a
 * refusal or a need for more, and the caller drops the consumed bytes itself.
 */
#include "serve/websocket_frames.hpp"

#include <glib.h>

#include <array>

#include "page/glib_ptr.hpp"

namespace zenvara_app::serve {
namespace {

// Fixed by RFC 6455: client and server must hash the same text after the key, or the handshake
// fails.
constexpr std::string_view kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr std::size_t kMaxControlPayload = 125;

}  // namespace

std::string websocket_accept(std::string_view key) {
  GChecksum* sha1 = g_checksum_new(G_CHECKSUM_SHA1);
  g_checksum_update(sha1, reinterpret_cast<const guchar*>(key.data()), static_cast<gssize>(key.size()));
  g_checksum_update(sha1, reinterpret_cast<const guchar*>(kGuid.data()), static_cast<gssize>(kGuid.size()));
  std::array<guint8, 20> digest{};
  // In and out: GLib reads the room available and writes back the bytes used, 20 for SHA-1, which
  // become 28 characters of base64.
  gsize length = digest.size();
  g_checksum_get_digest(sha1, digest.data(), &length);
  g_checksum_free(sha1);
  GCharPtr encoded(g_base64_encode(digest.data(), length));
  return encoded.get();
}

bool valid_websocket_key(std::string_view key) {
  // 16 bytes are 24 characters of base64, the last two "=".
  if (key.size() != 24 || !key.ends_with("==")) return false;
  // 22 characters carry 132 bits, four more than 16 bytes fill, so the last one is checked again
  // below.
  for (char c : key.substr(0, 22)) {
    const bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!base64) return false;
  }
  // The 22nd character carries only two bits of the last byte.
  return std::string_view("AQgw").find(key[21]) != std::string_view::npos;
}

std::string server_frame(Opcode opcode, std::string_view payload) {
  std::string frame;
  // The longest head is ten bytes: two, then an eight-byte length.
  frame.reserve(payload.size() + 10);
  frame.push_back(static_cast<char>(0x80 | static_cast<std::uint8_t>(opcode)));
  const std::size_t size = payload.size();
  // Lengths go high byte first. A payload of 300 bytes gives 126, 0x01, 0x2C.
  if (size < 126) {
    frame.push_back(static_cast<char>(size));
  } else if (size <= 0xFFFF) {
    frame.push_back(static_cast<char>(126));
    frame.push_back(static_cast<char>(size >> 8));
    frame.push_back(static_cast<char>(size & 0xFF));
  } else {
    frame.push_back(static_cast<char>(127));
    for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((size >> shift) & 0xFF));
  }
  frame.append(payload);
  return frame;
}

std::string close_payload(std::uint16_t code, std::string_view reason) {
  std::string payload;
  payload.push_back(static_cast<char>(code >> 8));
  payload.push_back(static_cast<char>(code & 0xFF));
  payload.append(reason.substr(0, kMaxControlPayload - 2));
  return payload;
}

ParsedFrame parse_client_frame(std::string_view bytes) {
  if (bytes.empty()) return {NeedMore{}};
  const auto first = static_cast<std::uint8_t>(bytes[0]);
  const auto opcode = static_cast<Opcode>(first & 0x0F);
  if ((first & 0x70) != 0) return {FrameRefusal{close_code::protocol_error, "reserved bits set"}};
  switch (opcode) {
    case Opcode::continuation:
    case Opcode::text:
    case Opcode::binary:
      return {FrameRefusal{close_code::policy_violation, "send nothing"}};
    case Opcode::close:
    case Opcode::ping:
    case Opcode::pong:
      break;
    default:
      return {FrameRefusal{close_code::protocol_error, "unknown opcode"}};
  }
  if ((first & 0x80) == 0) return {FrameRefusal{close_code::protocol_error, "fragmented control frame"}};
  if (bytes.size() < 2) return {NeedMore{}};
  const auto second = static_cast<std::uint8_t>(bytes[1]);
  if ((second & 0x80) == 0) return {FrameRefusal{close_code::protocol_error, "unmasked frame"}};
  const std::size_t length = second & 0x7F;
  // 126 and 127 announce a longer length field, so they are refused here and the mask always
  // starts at byte 2.
  if (length > kMaxControlPayload) return {FrameRefusal{close_code::protocol_error, "control frame too long"}};
  const std::size_t total = 2 + 4 + length;
  if (bytes.size() < total) return {NeedMore{}};
  ControlFrame frame{opcode, std::string(bytes.substr(6, length))};
  // The four mask bytes repeat: payload byte 5 uses mask byte 1.
  for (std::size_t i = 0; i < length; ++i) frame.payload[i] = static_cast<char>(frame.payload[i] ^ bytes[2 + i % 4]);
  return {std::move(frame), total};
}

}  // namespace zenvara_app::serve
