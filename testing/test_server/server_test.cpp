/*
 * Checks the test HTTP server from the client side, over real loopback TCP sockets, so that the
 * assertions see the exact bytes on the wire. Most tests pass the server a handler lambda that
 * builds the response, send a hand-written request to the port it reports, and compare the raw
 * reply or the recorded request. The last one needs no server, only a port that refuses
 * connections.
 */
#include "test_server/server.hpp"

#include <string>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Sends raw bytes and reads until the server closes the connection.
std::string exchange(std::uint16_t port, const std::string& raw_request) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(socket, asio::buffer(raw_request));
  std::string reply;
  asio::error_code ec;
  // Reading to the end always finishes with an error, normally eof; taking it in `ec` avoids a
  // throw and keeps the bytes already in `reply`. A server that left the connection open would
  // block here.
  asio::read(socket, asio::dynamic_buffer(reply), ec);
  return reply;
}

TEST(TestServer, RecordsRequestAsReceivedAndAnswers) {
  test_server::Server server([](const test_server::Request& request) {
    return test_server::Response::text("path " + request.path);
  });
  const std::string reply =
      exchange(server.port(), "GET /api/x?b=2+3&a=%27 HTTP/1.1\r\nHost: h\r\nX-One: 1\r\n\r\n");
  EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.1 200 OK");
  EXPECT_TRUE(reply.ends_with("\r\n\r\npath /api/x"));
  // Fatal on failure, because front() on an empty list is undefined.
  ASSERT_EQ(server.request_count(), 1u);
  const auto request = server.requests().front();
  EXPECT_EQ(request.method, "GET");
  // The target stays undecoded: `+` and `%27` come back as sent.
  EXPECT_EQ(request.target, "/api/x?b=2+3&a=%27");
  EXPECT_EQ(request.query, "b=2+3&a=%27");
  EXPECT_EQ(request.header("x-one"), "1");
  EXPECT_FALSE(request.has_header("User-Agent"));
}

TEST(TestServer, WritesChunkedBodiesAndDeclaredLengths) {
  test_server::Server server([](const test_server::Request& request) {
    test_server::Response response;
    response.status = 503;
    response.body = "abcde";
    if (request.path == "/chunked") {
      response.chunked = true;
      response.chunk_size = 2;
    } else {
      response.declared_length = 9;
    }
    return response;
  });
  const std::string chunked = exchange(server.port(), "GET /chunked HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_NE(chunked.find("HTTP/1.1 503 Service Unavailable\r\n"), std::string::npos);
  EXPECT_NE(chunked.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
  // Five bytes in chunks of two give 2, 2 and 1, then the zero-length chunk that ends the body.
  EXPECT_TRUE(chunked.ends_with("\r\n\r\n2\r\nab\r\n2\r\ncd\r\n1\r\ne\r\n0\r\n\r\n"));
  const std::string declared = exchange(server.port(), "GET /short HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_NE(declared.find("Content-Length: 9\r\n"), std::string::npos);
  // Nine bytes are declared but five arrive; exchange() ignores the length, so it returns once the
  // server closes.
  EXPECT_TRUE(declared.ends_with("\r\n\r\nabcde"));
}

TEST(TestServer, StopsWhileAConnectionHangs) {
  auto server = std::make_unique<test_server::Server>([](const test_server::Request&) {
    test_server::Response response;
    response.hang = true;
    return response;
  });
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), server->port()});
  asio::write(socket, asio::buffer(std::string("GET / HTTP/1.1\r\nHost: h\r\n\r\n")));
  // Without this wait the server could be destroyed before the request reached it, and no hanging
  // connection would be tested.
  ASSERT_TRUE(server->wait_for_requests(1, 5s));
  server.reset();  // must not wait for the client
  std::string reply;
  asio::error_code ec;
  asio::read(socket, asio::dynamic_buffer(reply), ec);
  EXPECT_TRUE(reply.empty());
}

TEST(TestServer, UnusedPortRefusesConnections) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  asio::error_code ec;
  const test_server::RefusingPort refusing;
  socket.connect({asio::ip::make_address("127.0.0.1"), refusing.port()}, ec);
  EXPECT_EQ(ec, asio::error::connection_refused);
}

}  // namespace
