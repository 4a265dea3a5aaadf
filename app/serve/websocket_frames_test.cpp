/*
 * Checks the handshake, the bytes of server frames and the verdicts on client frames against fixed
 * examples. Client input comes from client_frame, which masks as a browser would, or from raw
 * bytes where a frame must be cut short or malformed. The tests share no state and can run in any
 * order.
 */
#include "serve/websocket_frames.hpp"

#include <string>

#include <gtest/gtest.h>

namespace zenvara_app::serve {
namespace {

// A client frame: masked, with a short payload.
std::string client_frame(std::uint8_t first, std::string_view payload, bool masked = true) {
  // The length is ORed into the second byte, so a payload must stay within 125 bytes. A masked
  // ping with "hi" is 0x89, 0x82, four mask bytes and two payload bytes: eight in all.
  std::string frame{static_cast<char>(first), static_cast<char>((masked ? 0x80 : 0) | payload.size())};
  const char mask[4] = {0x0f, 0x1e, 0x2d, 0x3c};
  if (masked) frame.append(mask, 4);
  for (std::size_t i = 0; i < payload.size(); ++i) frame += masked ? static_cast<char>(payload[i] ^ mask[i % 4]) : payload[i];
  return frame;
}

TEST(WebsocketFrames, HandshakeAnswersTheKeyAsTheProtocolSays) {
  // The worked example of RFC 6455, section 1.3.
  EXPECT_EQ(websocket_accept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  EXPECT_TRUE(valid_websocket_key("dGhlIHNhbXBsZSBub25jZQ=="));
  // In turn: empty, without padding, with leftover bits set in the 22nd character (R for Q), with
  // a character outside base64, and too long.
  for (const char* bad : {"", "dGhlIHNhbXBsZSBub25jZQ", "dGhlIHNhbXBsZSBub25jZR==", "dGhlIHNhbXBsZSBub25j!Q==",
                          "dGhlIHNhbXBsZSBub25jZQ==dGhl"}) {
    EXPECT_FALSE(valid_websocket_key(bad)) << bad;
  }
}

TEST(WebsocketFrames, ServerFramesCarryTheirLengthInTheShortestForm) {
  // Both sides of each step: 125 fits the second byte, 126 to 65535 take two more bytes, and 65536
  // takes eight.
  for (std::size_t size : {0u, 125u, 126u, 65535u, 65536u}) {
    const auto frame = server_frame(Opcode::text, std::string(size, 'x'));
    const std::size_t head = size < 126 ? 2 : size <= 65535 ? 4 : 10;
    ASSERT_EQ(frame.size(), head + size) << size;
    EXPECT_EQ(static_cast<unsigned char>(frame[0]), 0x81u);
    EXPECT_EQ(static_cast<unsigned char>(frame[1]), size < 126 ? size : size <= 65535 ? 126u : 127u);
  }
  // 1001 is 0x03E9. The literal is split because "b" is a hex digit and would be read as part of
  // the escape.
  EXPECT_EQ(close_payload(1001, "bye"), std::string("\x03\xe9" "bye"));
  EXPECT_EQ(close_payload(1000, std::string(200, 'r')).size(), 125u);
}

TEST(WebsocketFrames, ClientsMaySendControlFramesAndNothingElse) {
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::uint16_t> refused;  // else a control frame, or need more
    std::size_t consumed = 0;
  };
  // A consumed count of 0 without a refusal stands for NeedMore. The long ping gives its size
  // explicitly, since its last byte is zero and would end a plain C string.
  const Case cases[] = {
      {"a ping", client_frame(0x89, "hi"), std::nullopt, 8},
      {"a close", client_frame(0x88, "\x03\xe8"), std::nullopt, 8},
      {"a pong and more", client_frame(0x8a, "") + "\x89", std::nullopt, 6},
      {"half a ping", client_frame(0x89, "hi").substr(0, 5), std::nullopt},
      {"the first byte of a text", "\x81", close_code::policy_violation},
      {"a binary frame", client_frame(0x82, "x"), close_code::policy_violation},
      {"the start of a fragmented text", "\x01", close_code::policy_violation},
      {"a continuation", "\x80", close_code::policy_violation},
      {"an unmasked ping", client_frame(0x89, "hi", false), close_code::protocol_error},
      {"a fragmented ping", client_frame(0x09, "hi"), close_code::protocol_error},
      {"a long ping", std::string("\x89\xfe\x01\x00", 4), close_code::protocol_error},
      {"reserved bits", client_frame(0xc9, ""), close_code::protocol_error},
      {"an unknown opcode", client_frame(0x83, ""), close_code::protocol_error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parsed = parse_client_frame(c.bytes);
    if (c.refused) {
      ASSERT_TRUE(std::holds_alternative<FrameRefusal>(parsed.outcome));
      EXPECT_EQ(std::get<FrameRefusal>(parsed.outcome).code, *c.refused);
    } else if (c.consumed == 0) {
      EXPECT_TRUE(std::holds_alternative<NeedMore>(parsed.outcome));
    } else {
      ASSERT_TRUE(std::holds_alternative<ControlFrame>(parsed.outcome));
      EXPECT_EQ(parsed.consumed, c.consumed);
    }
  }
  // Five bytes, one more than the mask, so the unmasking has to wrap round.
  const auto ping = parse_client_frame(client_frame(0x89, "hello"));
  EXPECT_EQ(std::get<ControlFrame>(ping.outcome).payload, "hello");
  EXPECT_EQ(std::get<ControlFrame>(ping.outcome).opcode, Opcode::ping);
}

}  // namespace
}  // namespace zenvara_app::serve
