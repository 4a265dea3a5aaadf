#include "zenvara_core/http/client.hpp"

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include "test_server/server.hpp"

namespace zenvara_core::http {
namespace {

using namespace std::chrono_literals;
using Result = std::expected<Response, Error>;
using test_server::Server;

// How long a test waits for a request before it counts as stuck. Every
// client time-out below that must not be the cause of an answer is longer.
constexpr auto kTestBudget = 20s;
constexpr auto kNeverReached = 120s;

Client make_client(std::chrono::milliseconds timeout = kNeverReached,
                   std::optional<std::string> user_agent = std::nullopt) {
  auto client = Client::create(ClientOptions{timeout, std::move(user_agent)});
  EXPECT_TRUE(client.has_value());
  return std::move(*client);
}

Result fetch(const Client& client, Request request) {
  asio::thread_pool pool(2);
  std::future<Result> result = asio::co_spawn(pool, client.get(std::move(request)), asio::use_future);
  if (result.wait_for(kTestBudget) != std::future_status::ready) {
    ADD_FAILURE() << "the request did not finish within the test's budget";
  }
  return result.get();
}

Result fetch(const Client& client, std::string url, std::optional<std::uint64_t> limit = std::nullopt) {
  return fetch(client, Request{std::move(url), {}, limit});
}

test_server::Response sized(std::size_t bytes, bool chunked) {
  test_server::Response response;
  response.body.assign(bytes, 'x');
  response.chunked = chunked;
  response.chunk_size = 64 * 1024;
  return response;
}

TEST(HttpClient, ReportsStatusWithReasonPhraseDeclaredLengthAndBody) {
  Server server([](const test_server::Request& request) {
    test_server::Response response = test_server::Response::text("body of " + request.path);
    response.status = std::stoi(request.path.substr(1));
    // The phrase comes from the code, whatever the server writes.
    if (response.status == 404) response.reason = "Nothing Here";
    return response;
  });
  const auto client = make_client();
  for (const auto& [code, text] : std::vector<std::pair<int, std::string>>{
           {200, "200 OK"}, {404, "404 Not Found"}, {500, "500 Internal Server Error"}, {503, "503 Service Unavailable"}}) {
    const std::string path = "/" + std::to_string(code);
    const Result result = fetch(client, server.url(path));
    ASSERT_TRUE(result.has_value()) << result.error().text;
    EXPECT_EQ(result->status, code);
    EXPECT_EQ(result->status_text, text);
    EXPECT_EQ(result->body, "body of " + path);
    EXPECT_EQ(result->content_length, result->body.size());
  }
}

TEST(HttpClient, ChunkedResponseHasNoDeclaredLength) {
  Server server([](const test_server::Request&) { return sized(100'000, true); });
  const Result result = fetch(make_client(), server.url("/"));
  ASSERT_TRUE(result.has_value()) << result.error().text;
  EXPECT_EQ(result->content_length, std::nullopt);
  EXPECT_EQ(result->body.size(), 100'000u);
}

TEST(HttpClient, SendsTheQueryFormEncodedInOrder) {
  Server server([](const test_server::Request&) { return test_server::Response::text("{}"); });
  Request request{server.url("/api/horizons.api"),
                  {{"format", "json"},
                   {"COMMAND", "-1024"},
                   {"CENTER", "500@399"},
                   {"START_TIME", "'2026-04-02 12:01:09'"},
                   {"STEP_SIZE", "1h"}},
                  std::nullopt};
  const Result result = fetch(make_client(), request);
  ASSERT_TRUE(result.has_value()) << result.error().text;
  ASSERT_EQ(server.request_count(), 1u);
  const auto received = server.requests().front();
  EXPECT_EQ(received.method, "GET");
  EXPECT_EQ(received.path, "/api/horizons.api");
  EXPECT_EQ(received.query,
            "format=json&COMMAND=-1024&CENTER=500%40399&START_TIME=%272026-04-02+12%3A01%3A09%27&STEP_SIZE=1h");
}

TEST(HttpClient, PostsTheBodyWithItsTypeAndReadsTheAnswer) {
  Server server([](const test_server::Request& request) {
    return test_server::Response::text("queued " + std::to_string(request.body.size()), 202);
  });
  // Empty, small, and larger than one socket write; bytes a form encoder would change.
  const auto client = make_client();
  for (const std::string& body : {std::string(), std::string(R"({"a":"b c&d=é"})"), std::string(300'000, 'x')}) {
    asio::thread_pool pool(2);
    const Request request{server.url("/pub/dsn"), {}, std::nullopt};
    auto result = asio::co_spawn(pool, client.post(request, body, "application/json"), asio::use_future);
    ASSERT_EQ(result.wait_for(kTestBudget), std::future_status::ready);
    const Result answer = result.get();
    ASSERT_TRUE(answer.has_value()) << answer.error().text;
    EXPECT_EQ(answer->status, 202);
    EXPECT_EQ(answer->body, "queued " + std::to_string(body.size()));
    const auto received = server.requests().back();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.path, "/pub/dsn");
    EXPECT_EQ(received.body, body);
    EXPECT_EQ(received.header("Content-Type"), "application/json");
    EXPECT_FALSE(received.has_header("Expect"));
  }
}

std::vector<std::string> header_names(const test_server::Request& request) {
  std::vector<std::string> names;
  for (const auto& header : request.headers) names.push_back(header.first);
  return names;
}

TEST(HttpClient, WithoutUserAgentSendsOnlyHost) {
  Server server([](const test_server::Request&) { return test_server::Response::text("ok"); });
  ASSERT_TRUE(fetch(make_client(), server.url("/")).has_value());
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(header_names(server.requests().front()), std::vector<std::string>{"Host"});
}

TEST(HttpClient, SendsTheConfiguredUserAgent) {
  Server server([](const test_server::Request&) { return test_server::Response::text("ok"); });
  ASSERT_TRUE(fetch(make_client(kNeverReached, "Orbelin/0.1.0"), server.url("/")).has_value());
  ASSERT_EQ(server.request_count(), 1u);
  const auto received = server.requests().front();
  EXPECT_EQ(header_names(received), (std::vector<std::string>{"Host", "User-Agent"}));
  EXPECT_EQ(received.header("User-Agent"), "Orbelin/0.1.0");
}

TEST(HttpClient, RefusesAMultiLineUserAgent) {
  const auto client = Client::create(ClientOptions{1s, "Orbelin\r\nX-Injected: 1"});
  EXPECT_FALSE(client.has_value());
}

TEST(HttpClient, TotalTimeOutEndsARequestThatGetsNoAnswer) {
  Server server([](const test_server::Request&) {
    test_server::Response response;
    response.hang = true;
    return response;
  });
  const Result result = fetch(make_client(300ms), server.url("/slow?x=1"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ErrorKind::timeout);
  EXPECT_EQ(result.error().status, std::nullopt);
  EXPECT_EQ(result.error().text, "error sending request for url (" + server.url("/slow?x=1") +
                                     "): operation timed out (limit 300 ms for the whole request)");
}

TEST(HttpClient, TotalTimeOutCoversTheBody) {
  Server server([](const test_server::Request&) {
    test_server::Response response = sized(10, false);
    response.declared_length = 100;
    response.hang_after_body = true;
    return response;
  });
  const Result result = fetch(make_client(300ms), server.url("/"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ErrorKind::timeout);
  EXPECT_EQ(result.error().status, 200);
  EXPECT_TRUE(result.error().text.starts_with("error reading response body from url (" + server.url("/") + "): "))
      << result.error().text;
}

TEST(HttpClient, RefusedConnectionIsAConnectError) {
  const test_server::RefusingPort refusing;
  const std::string url = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/api?x=1";
  const Result result = fetch(make_client(), url);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ErrorKind::connect);
  EXPECT_EQ(result.error().status, std::nullopt);
  EXPECT_EQ(result.error().text, "error sending request for url (" + url + "): connection refused");
}

TEST(HttpClient, CredentialsInTheUrlAreSentButKeptOutOfErrorTexts) {
  std::string authorization;
  std::mutex mutex;
  Server server([&](const test_server::Request& request) {
    std::lock_guard lock(mutex);
    authorization = request.header("Authorization").value_or("");
    test_server::Response response;
    response.declared_length = 11;
    return response;
  });
  // "http://127.0.0.1:port/feed" with "reader:s3cret@" before the host.
  const std::string plain = server.url("/feed");
  const std::string with_credentials = "http://reader:s3cret@" + plain.substr(std::string("http://").size());
  const Result too_large = fetch(make_client(), with_credentials, 10);
  ASSERT_FALSE(too_large.has_value());
  EXPECT_EQ(too_large.error().text, "response from url (http://***@" + plain.substr(7) +
                                        ") declares a body of 11 bytes, above the limit of 10 bytes");
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(authorization, "Basic cmVhZGVyOnMzY3JldA==");  // reader:s3cret
  }

  const test_server::RefusingPort refusing;
  const std::string refused = "http://reader:s3cret@127.0.0.1:" + std::to_string(refusing.port()) + "/";
  const Result failed = fetch(make_client(), refused);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text.find("s3cret"), std::string::npos) << failed.error().text;
  EXPECT_TRUE(failed.error().text.starts_with("error sending request for url (http://***@127.0.0.1:"))
      << failed.error().text;
}

TEST(HttpClient, UnknownHostIsAResolveError) {
  const Result result = fetch(make_client(15s), "http://orbelin-test-host.invalid/");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ErrorKind::resolve) << result.error().text;
  EXPECT_TRUE(result.error().text.starts_with(
      "error sending request for url (http://orbelin-test-host.invalid/): host name did not resolve"))
      << result.error().text;
}

TEST(HttpClient, FailedHandshakeIsATlsError) {
  // A plain-text peer behind an https URL: it answers the TLS greeting with
  // an HTTP error page, which can never complete a handshake.
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  std::thread peer([&acceptor] {
    asio::error_code ec;
    asio::ip::tcp::socket socket = acceptor.accept(ec);
    if (ec) return;
    const std::string_view answer = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    asio::write(socket, asio::buffer(answer.data(), answer.size()), ec);
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  });
  const std::string url = "https://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) + "/";
  const Result result = fetch(make_client(), url);
  peer.join();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ErrorKind::tls) << result.error().text;
  EXPECT_TRUE(result.error().text.starts_with("error sending request for url (" + url + "): TLS handshake failed"))
      << result.error().text;
}

TEST(HttpClient, OnlyHttpAndHttpsUrlsAreUsed) {
  for (const std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/", "not a url", ""}) {
    const Result result = fetch(make_client(), url);
    ASSERT_FALSE(result.has_value()) << url;
    EXPECT_EQ(result.error().kind, ErrorKind::invalid_url) << url << ": " << result.error().text;
  }
}

TEST(HttpClient, DeclaredLengthOverTheLimitFailsBeforeTheBody) {
  // The server declares one byte too many and then sends nothing: the client
  // must give up on the declaration, not wait for a body or the time-out.
  Server server([](const test_server::Request&) {
    test_server::Response response;
    response.declared_length = 5'242'881;
    response.hang_after_body = true;
    return response;
  });
  const Result result = fetch(make_client(), server.url("/"), 5'242'880);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ErrorKind::too_large);
  EXPECT_EQ(result.error().status, 200);
  EXPECT_EQ(result.error().text, "response from url (" + server.url("/") +
                                     ") declares a body of 5242881 bytes, above the limit of 5242880 bytes");
}

TEST(HttpClient, ChunkedBodyOverTheLimitFails) {
  // Chunked: nothing is declared, only the bytes received can tell.
  Server server([](const test_server::Request&) {
    test_server::Response response = sized(1'048'577, true);
    response.hang_after_body = true;
    return response;
  });
  const Result result = fetch(make_client(), server.url("/"), 1'048'576);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ErrorKind::too_large);
  EXPECT_EQ(result.error().status, 200);
  EXPECT_EQ(result.error().text,
            "response body from url (" + server.url("/") + ") exceeds the limit of 1048576 bytes");
}

TEST(HttpClient, BodyOfExactlyTheLimitIsAccepted) {
  for (const bool chunked : {false, true}) {
    Server server([chunked](const test_server::Request&) { return sized(1'048'576, chunked); });
    const Result result = fetch(make_client(), server.url("/"), 1'048'576);
    ASSERT_TRUE(result.has_value()) << result.error().text;
    EXPECT_EQ(result->body.size(), 1'048'576u);
  }
}

TEST(HttpClient, ConnectionClosedDuringTheBodyIsABodyReadError) {
  for (const bool after_headers : {false, true}) {
    Server server([after_headers](const test_server::Request&) {
      test_server::Response response = sized(10, false);
      response.declared_length = 100;
      response.close_after_headers = after_headers;
      return response;
    });
    const Result result = fetch(make_client(), server.url("/"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ErrorKind::body_read) << result.error().text;
    EXPECT_EQ(result.error().status, 200);
    EXPECT_TRUE(result.error().text.starts_with("error reading response body from url (" + server.url("/") + "): "))
        << result.error().text;
  }
}

TEST(HttpClient, SkipsTheBodyOfAFailureWhenAsked) {
  // A 404 that declares a large body and never sends it: with the body
  // skipped the answer comes at once.
  Server server([](const test_server::Request&) {
    test_server::Response response;
    response.status = 404;
    response.declared_length = 1'000'000;
    response.hang_after_body = true;
    return response;
  });
  Request request{server.url("/api/missions-config"), {}, std::nullopt, true};
  const Result result = fetch(make_client(), request);
  ASSERT_TRUE(result.has_value()) << result.error().text;
  EXPECT_EQ(result->status_text, "404 Not Found");
  EXPECT_EQ(result->content_length, 1'000'000u);
  EXPECT_TRUE(result->body.empty());
}

asio::awaitable<std::pair<Result, bool>> fetch_on(const Client* client, std::string url,
                                                  asio::thread_pool::executor_type pool) {
  Request request{std::move(url), {}, std::nullopt};
  Result result = co_await client->get(std::move(request));
  const bool resumed_on_pool = pool.running_in_this_thread();
  co_return std::pair<Result, bool>(std::move(result), resumed_on_pool);
}

TEST(HttpClient, ManyConcurrentRequestsEachGetTheirOwnAnswer) {
  constexpr int kRequests = 50;
  Server server([](const test_server::Request& request) {
    test_server::Response response = test_server::Response::text("answer " + request.query);
    response.delay = 50ms;  // keeps them all in flight together
    return response;
  });
  const auto client = make_client();
  asio::thread_pool pool(4);
  std::vector<std::future<std::pair<Result, bool>>> results;
  for (int i = 0; i < kRequests; ++i) {
    results.push_back(asio::co_spawn(pool, fetch_on(&client, server.url("/n?i=" + std::to_string(i)), pool.get_executor()),
                                     asio::use_future));
  }
  for (int i = 0; i < kRequests; ++i) {
    ASSERT_EQ(results[i].wait_for(kTestBudget), std::future_status::ready) << "request " << i;
    const auto [result, resumed_on_pool] = results[i].get();
    ASSERT_TRUE(result.has_value()) << result.error().text;
    EXPECT_EQ(result->body, "answer i=" + std::to_string(i));
    EXPECT_TRUE(resumed_on_pool);
  }
  EXPECT_EQ(server.request_count(), static_cast<std::size_t>(kRequests));
}

}  // namespace
}  // namespace zenvara_core::http
