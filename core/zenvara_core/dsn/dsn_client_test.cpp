/*
 * Drives the DSN client end to end against a local test server whose handler scripts each answer.
 * Every test builds a client for the server's URL, runs one fetch to completion on the calling
 * thread, and inspects either the parsed snapshot or the error's kind and display text. The cases
 * follow a response through its stages: connecting, waiting, the size limit, UTF-8 repair and XML
 * parsing. Failures in transport must surface as `Http`, while an oversized or malformed document
 * must surface as `Parse`.
 */
#include "zenvara_core/dsn/dsn_client.hpp"

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include "test_server/server.hpp"
#include "test_support/testdata.hpp"
#include "zenvara_core/dsn/feed_parser.hpp"
#include "zenvara_core/log/log.hpp"

namespace zenvara_core::dsn {
namespace {

using namespace std::chrono_literals;
using Result = std::expected<models::DsnStatus, DsnError>;
using test_server::Server;
using test_support::read_testdata;

// How long a test waits for a fetch before it counts as stuck; every client
// time-out that must not be the cause of an answer is longer.
constexpr auto kTestBudget = 20s;
constexpr auto kNeverReached = 120s;

DsnClient make_client(const std::string& url, std::chrono::milliseconds timeout = kNeverReached) {
  auto client = DsnClient::create(url, timeout);
  EXPECT_TRUE(client.has_value());
  return std::move(*client);
}

// Blocks the test thread while a one-thread pool runs the coroutine. The client is taken by
// reference, so a temporary passed in must survive the whole call; it does, because `get()`
// returns only once the coroutine has finished. After a missed budget `get()` still waits, so a
// stuck fetch ends with the client's own time-out.
Result fetch(const DsnClient& client) {
  asio::thread_pool pool(1);
  std::future<Result> result = asio::co_spawn(pool, client.fetch_status(), asio::use_future);
  if (result.wait_for(kTestBudget) != std::future_status::ready) {
    ADD_FAILURE() << "the fetch did not finish within the test's budget";
  }
  return result.get();
}

// The real capture grown with trailing white space to `bytes`.
std::string padded_feed(std::size_t bytes) {
  // `bytes` must be at least the capture's size, since the unsigned subtraction below would wrap
  // otherwise. XML allows white space after the root element, so the padding changes the size and
  // not the parsed result.
  std::string body = read_testdata("dsn", "dsn_2026-02-07.xml");
  body.append(bytes - body.size(), '\n');
  return body;
}

TEST(DsnClient, FetchesTheFeedWithAPlainGet) {
  Server server([](const test_server::Request&) {
    return test_server::Response::text(read_testdata("dsn", "dsn_2026-02-07.xml"));
  });
  const Result result = fetch(make_client(server.url(std::string(kFeedPath))));
  ASSERT_TRUE(result) << result.error().display();
  // The parser falls back to the clock when the document carries no usable time, so a fixed value
  // here shows that the capture's own millisecond text was read.
  EXPECT_EQ(time::format_rfc3339(result->timestamp), "2026-02-07T20:56:39Z");
  ASSERT_EQ(result->stations.size(), 3u);
  EXPECT_EQ(result->stations[1].dishes.size(), 3u);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/dsn/data/dsn.xml");
  EXPECT_FALSE(requests[0].has_header("User-Agent"));
}

TEST(DsnClient, BodyOfExactlyTheLimitIsParsed) {
  // A plain answer and a chunked one reach the limit differently: chunked transfer announces no
  // length, so the size is known only from the bytes received. 1'048'576 equals `kSizeLimitBytes`,
  // and the parser refuses only what is greater.
  for (const bool chunked : {false, true}) {
    Server server([chunked](const test_server::Request&) {
      test_server::Response response = test_server::Response::text(padded_feed(1'048'576));
      response.chunked = chunked;
      return response;
    });
    const Result result = fetch(make_client(server.url(std::string(kFeedPath))));
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(result->stations.size(), 3u);
  }
}

TEST(DsnClient, DeclaredLengthAboveTheLimitIsRefusedBeforeTheBody) {
  // The server declares one byte too many, sends a little and then waits:
  // reading the body would run into the (long) time-out.
  Server server([](const test_server::Request&) {
    test_server::Response response = test_server::Response::text("<dsn>");
    response.declared_length = 1'048'577;
    response.hang_after_body = true;
    return response;
  });
  const Result result = fetch(make_client(server.url(std::string(kFeedPath))));
  ASSERT_FALSE(result);
  // Size refusals count as `Parse`, not `Http`, although no XML was read.
  EXPECT_EQ(result.error().kind(), DsnError::Kind::Parse);
  EXPECT_EQ(result.error().display(), "Failed to parse DSN XML: DSN response exceeds size limit");
}

TEST(DsnClient, UndeclaredBodyAboveTheLimitIsRefused) {
  Server server([](const test_server::Request&) {
    test_server::Response response = test_server::Response::text(padded_feed(1'048'577));
    // Without a declared length the client cannot refuse from the headers; the one byte over the
    // limit has to be noticed in the body itself.
    response.chunked = true;
    return response;
  });
  const Result result = fetch(make_client(server.url(std::string(kFeedPath))));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "Failed to parse DSN XML: DSN response exceeds size limit");
}

TEST(DsnClient, ErrorStatusBodyIsReadAsTheDocument) {
  Server server([](const test_server::Request& request) {
    // The status code does not decide the outcome, only the body does: a feed sent with 503 still
    // gives its three stations.
    if (request.path == "/feed") return test_server::Response::text(read_testdata("dsn", "dsn_2026-02-07.xml"), 503);
    if (request.path == "/page") return test_server::Response::text("<html><body>Not Found</body></html>", 404);
    return test_server::Response::text("Bad Gateway", 502);
  });
  const Result feed = fetch(make_client(server.url("/feed")));
  ASSERT_TRUE(feed) << feed.error().display();
  EXPECT_EQ(feed->stations.size(), 3u);

  // Well-formed markup without any station element is a successful, empty snapshot.
  const Result page = fetch(make_client(server.url("/page")));
  ASSERT_TRUE(page) << page.error().display();
  EXPECT_TRUE(page->stations.empty());

  // Plain text fails at its first character; Expat counts columns from zero and the parser adds
  // one, hence column 1.
  const Result text = fetch(make_client(server.url("/text")));
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().display(), "Failed to parse DSN XML: XML parse error: syntax error (line 1, column 1)");
}

TEST(DsnClient, InvalidUtf8IsReplacedNotRefused) {
  Server server([](const test_server::Request&) {
    // Neither 0xC0 nor 0xFF can occur in valid UTF-8, so each becomes one U+FFFD, the bytes EF BF
    // BD. The literal is split before "43" because the hex escape would otherwise swallow those
    // digits. The empty station element stays current until the next station or the end, so the
    // dish after it is still its entry.
    return test_server::Response::text(
        "<dsn><station name='cdscc'/><dish name='DSS\xC0" "43'><target name='VGR2\xFF'/></dish></dsn>");
  });
  const Result result = fetch(make_client(server.url(std::string(kFeedPath))));
  ASSERT_TRUE(result) << result.error().display();
  ASSERT_EQ(result->stations.size(), 1u);
  ASSERT_EQ(result->stations[0].dishes.size(), 1u);
  EXPECT_EQ(result->stations[0].dishes[0].dish, "DSS\xEF\xBF\xBD" "43");
  EXPECT_EQ(result->stations[0].dishes[0].target, "VGR2\xEF\xBF\xBD");
}

TEST(DsnClient, NoAnswerWithinTheTimeOutIsAnHttpError) {
  Server server([](const test_server::Request&) {
    test_server::Response response;
    response.hang = true;
    return response;
  });
  // 300 ms lies far below the 20 s budget, so here the client's time-out is what ends the fetch.
  const Result result = fetch(make_client(server.url(std::string(kFeedPath)), 300ms));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), DsnError::Kind::Http);
  ASSERT_TRUE(result.error().http_error());
  EXPECT_EQ(result.error().http_error()->kind, http::ErrorKind::timeout);
  EXPECT_EQ(result.error().display(), "HTTP request failed: " + result.error().http_error()->text);
}

TEST(DsnClient, RefusedConnectionAndBrokenBodyAreHttpErrors) {
  const test_server::RefusingPort refusing;
  const Result refused =
      fetch(make_client("http://127.0.0.1:" + std::to_string(refusing.port()) + "/dsn/data/dsn.xml"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), DsnError::Kind::Http);
  // Only the prefix is compared, as the rest is the HTTP client's own text.
  EXPECT_TRUE(refused.error().display().starts_with("HTTP request failed: ")) << refused.error().display();

  Server server([](const test_server::Request&) {
    test_server::Response response;
    // 5000 bytes are promised but the connection closes after the headers, so the failure belongs
    // to reading the body and no empty document reaches the parser.
    response.declared_length = 5000;
    response.close_after_headers = true;
    return response;
  });
  const Result broken = fetch(make_client(server.url(std::string(kFeedPath))));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind(), DsnError::Kind::Http);
}

}  // namespace
}  // namespace zenvara_core::dsn
