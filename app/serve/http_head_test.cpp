/*
 * Feeds raw request text to the head parser and checks what it accepts, what it refuses and with
 * which status. One test reads a typical browser head field by field. A table of small heads
 * covers bodies, connection persistence and malformed input, and the last test covers heads that
 * are too long or unfinished. The parsed head holds views into its input, so the strings parsed
 * here are kept in named variables while the result is read.
 */
#include "serve/http_head.hpp"

#include <string>

#include <gtest/gtest.h>

namespace zenvara_app::serve {
namespace {

TEST(HttpHead, ReadsWhatBrowsersAndProxiesSend) {
  const std::string text =
      "GET /api/missions/new%20horizons/trajectory?x=1 HTTP/1.1\r\n"
      "Host: 127.0.0.1:8080\r\n"
      "Connection: keep-alive, Upgrade\r\n"
      "Upgrade:websocket\r\n"
      "If-None-Match:  \"a\"  \r\n"
      "\r\n";
  // A second request already follows in the buffer, so the offset must be that of the first empty
  // line and not the end of the buffer.
  ASSERT_EQ(find_head_end(text + "GET / HTTP/1.1\r\n"), text.size());
  const auto head = parse_request_head(text);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->method, "GET");
  EXPECT_EQ(head->path, "/api/missions/new%20horizons/trajectory");
  EXPECT_EQ(head->host, "127.0.0.1:8080");
  // The field was sent with two spaces on either side of its value. They are trimmed, while the
  // quotes belong to the value and stay.
  EXPECT_EQ(head->field("if-none-match"), "\"a\"");
  // The token is the second entry of "keep-alive, Upgrade", so this checks the splitting at commas
  // as well as the letter case of name and token.
  EXPECT_TRUE(head->field_has_token("CONNECTION", "upgrade"));
  EXPECT_TRUE(head->field_has_token("Upgrade", "WebSocket"));
  EXPECT_FALSE(head->has_body());
  EXPECT_TRUE(head->keep_alive);
}

TEST(HttpHead, RefusesWhatCouldBeReadTwoWays) {
  // With a nonzero status the loop compares that status alone; body and keep_alive count just for
  // accepted heads.
  struct Case {
    const char* what;
    std::string head;
    unsigned status;  // 0: accepted
    bool body = false;
    bool keep_alive = true;
  };
  const std::string host = "Host: h\r\n";
  const Case cases[] = {
      {"a declared body", "POST / HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\n", 0, true},
      {"a chunked body", "PUT / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", 0, true},
      {"an empty body", "POST / HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 0, false},
      {"HTTP/1.0 closes by default", "GET / HTTP/1.0\r\n\r\n", 0, false, false},
      {"HTTP/1.0 may keep alive", "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", 0},
      {"HTTP/1.1 may close", "GET / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 0, false, false},
      {"two lengths", "GET / HTTP/1.1\r\n" + host + "Content-Length: 0\r\nContent-Length: 5\r\n\r\n", 400},
      {"two equal lengths", "GET / HTTP/1.1\r\n" + host + "Content-Length: 5\r\ncontent-length: 5\r\n\r\n", 400},
      {"a length and chunks", "GET / HTTP/1.1\r\n" + host + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"a length that is not a number", "GET / HTTP/1.1\r\n" + host + "Content-Length: +5\r\n\r\n", 400},
      {"a length list", "GET / HTTP/1.1\r\n" + host + "Content-Length: 5, 5\r\n\r\n", 400},
      {"two hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"no host in HTTP/1.1", "GET / HTTP/1.1\r\n\r\n", 400},
      {"space before the colon", "GET / HTTP/1.1\r\nHost : h\r\n\r\n", 400},
      {"a folded field", "GET / HTTP/1.1\r\n" + host + "X-A: 1\r\n 2\r\n\r\n", 400},
      {"a bare LF", "GET / HTTP/1.1\r\n" + host + "X-A: 1\n2\r\n\r\n", 400},
      {"a control character", "GET / HTTP/1.1\r\n" + host + "X-A: \x01\r\n\r\n", 400},
      {"an absolute target", "GET http://h/ HTTP/1.1\r\n" + host + "\r\n", 400},
      {"a space in the target", "GET /a b HTTP/1.1\r\n" + host + "\r\n", 400},
      {"no version", "GET /\r\n" + host + "\r\n", 400},
      {"a method that is not a token", "G(T / HTTP/1.1\r\n" + host + "\r\n", 400},
      {"another version", "GET / HTTP/2.0\r\n" + host + "\r\n", 505},
      {"not HTTP", "GET / SMTP/1.1\r\n" + host + "\r\n", 400},
  };
  // A failed ASSERT leaves the whole test, so later cases do not run. The trace names the case
  // that failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto head = parse_request_head(c.head);
    if (c.status != 0) {
      ASSERT_FALSE(head);
      EXPECT_EQ(head.error().status, c.status);
      continue;
    }
    ASSERT_TRUE(head);
    EXPECT_EQ(head->has_body(), c.body);
    EXPECT_EQ(head->keep_alive, c.keep_alive);
  }
}

TEST(HttpHead, AnOversizedHeadIsATargetOrFieldsTooLarge) {
  // These 9005 bytes hold no line end, so the request line is still unfinished: 414. In the next
  // head it is complete and a field is what grew: 431.
  EXPECT_EQ(oversized_head("GET /" + std::string(9000, 'q')).status, 414u);
  EXPECT_EQ(oversized_head("GET / HTTP/1.1\r\nX-A: " + std::string(9000, 'x')).status, 431u);
  // One CRLF ends the Host line, but the empty line has not arrived yet.
  EXPECT_FALSE(find_head_end("GET / HTTP/1.1\r\nHost: h\r\n"));
}

}  // namespace
}  // namespace zenvara_app::serve
