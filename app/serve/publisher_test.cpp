// The publisher against a real HTTP server on 127.0.0.1: what it POSTs
// where, what it drops while a POST is in flight, and how it fails.

#include "serve/publisher.hpp"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_server/server.hpp"
#include "zenvara_core/models/dsn_status.hpp"
#include "zenvara_core/runtime/broadcast.hpp"
#include "zenvara_core/runtime/runtime.hpp"

namespace zenvara_app::serve {
namespace {

using namespace std::chrono_literals;
namespace broadcast = zenvara_core::runtime::broadcast;
namespace service = zenvara_core::service;

// Polls `done` until it holds or the test's budget is spent.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(25ms);
  }
  return done();
}

TEST(PublishUrl, ReadsHttpAndHttpsBasesAndRefusesTheRest) {
  struct Case {
    const char* text;
    const char* base;  // nullptr: refused
    bool loopback;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8089/pub", "http://127.0.0.1:8089/pub", true},
      {"http://127.0.0.1:8089/pub/", "http://127.0.0.1:8089/pub", true},
      {"HTTP://localhost/pub", "HTTP://localhost/pub", true},
      {"http://[::1]:80/x", "http://[::1]:80/x", true},
      {"https://fanout.example.org/pub", "https://fanout.example.org/pub", false},
      {"http://127.0.0.1.example.org/pub", "http://127.0.0.1.example.org/pub", false},
      {"http://10.0.0.2:8089", "http://10.0.0.2:8089", false},
      {"ftp://127.0.0.1/pub", nullptr, false},
      {"127.0.0.1:8089/pub", nullptr, false},
      {"http:///pub", nullptr, false},
      {"http://127.0.0.1/pub?x=1", nullptr, false},
      {"http://127.0.0.1/pub#x", nullptr, false},
      {"http://127.0.0.1/p ub", nullptr, false},
      {"http://[::1/pub", nullptr, false},
      {"", nullptr, false},
  };
  for (const Case& c : cases) {
    const auto target = parse_publish_url(c.text);
    if (c.base == nullptr) {
      EXPECT_FALSE(target.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(target.has_value()) << c.text << ": " << target.error();
    EXPECT_EQ(target->base_url, c.base);
    EXPECT_EQ(target->loopback, c.loopback) << c.text;
  }
}

TEST(PublishUrl, KeepsCredentialsOutOfItsErrorsAndLogText) {
  const auto refused = parse_publish_url("ftp://admin:hunter2@127.0.0.1/pub");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().find("hunter2"), std::string::npos) << refused.error();
  const auto accepted = parse_publish_url("http://admin:hunter2@127.0.0.1/pub");
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ(accepted->loggable.find("hunter2"), std::string::npos) << accepted->loggable;
  EXPECT_TRUE(accepted->loopback);
}

struct Feeds {
  std::pair<broadcast::Sender<zenvara_core::models::DsnStatus>, broadcast::Receiver<zenvara_core::models::DsnStatus>>
      dsn = broadcast::channel<zenvara_core::models::DsnStatus>(4);
  std::pair<broadcast::Sender<service::TrajectoriesStored>, broadcast::Receiver<service::TrajectoriesStored>>
      trajectories = broadcast::channel<service::TrajectoriesStored>(4);
  std::pair<broadcast::Sender<service::CatalogueChanged>, broadcast::Receiver<service::CatalogueChanged>> missions =
      broadcast::channel<service::CatalogueChanged>(4);
  std::pair<broadcast::Sender<service::ServiceStatus>, broadcast::Receiver<service::ServiceStatus>> status =
      broadcast::channel<service::ServiceStatus>(4);

  ServerFeeds receivers() {
    return ServerFeeds{std::move(dsn.second), std::move(trajectories.second), std::move(missions.second),
                       std::move(status.second)};
  }
};

class PublisherTest : public ::testing::Test {
 protected:
  std::shared_ptr<Publisher> start(const test_server::Server& server, std::chrono::milliseconds timeout = 2000ms) {
    auto target = parse_publish_url(server.url("/pub"));
    EXPECT_TRUE(target.has_value());
    auto started = Publisher::start(PublisherOptions{*target, timeout}, runtime_.executor(), feeds_.receivers());
    EXPECT_TRUE(started.has_value());
    return *started;
  }

  // Bodies received on `path`, in order.
  static std::vector<std::string> bodies(const test_server::Server& server, const std::string& path) {
    std::vector<std::string> found;
    for (const auto& request : server.requests()) {
      if (request.path == path) found.push_back(request.body);
    }
    return found;
  }

  // Declared first, so that it goes last: the senders close the feeds before.
  zenvara_core::runtime::Runtime runtime_;
  Feeds feeds_;
};

TEST_F(PublisherTest, PostsWhatTheSocketClientsGetToTheChannelOfItsPath) {
  test_server::Server server([](const test_server::Request&) { return test_server::Response::text("", 201); });
  auto publisher = start(server);
  zenvara_core::models::DsnStatus snapshot;
  ASSERT_TRUE(feeds_.dsn.first.send(snapshot).has_value());
  ASSERT_TRUE(feeds_.missions.first.send(service::CatalogueChanged{}).has_value());
  ASSERT_TRUE(eventually([&] { return publisher->delivered() == 2; }));
  EXPECT_EQ(bodies(server, "/pub/dsn"), std::vector<std::string>{zenvara_core::models::to_json(snapshot)});
  EXPECT_EQ(bodies(server, "/pub/events"), std::vector<std::string>{R"({"event":"missions:updated","payload":null})"});
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
  }
}

TEST_F(PublisherTest, WhileAPostIsInFlightTheNewestOfEachKindWaits) {
  test_server::Server server([](const test_server::Request&) {
    auto response = test_server::Response::text("", 202);
    response.delay = 300ms;
    return response;
  });
  auto publisher = start(server);
  publisher->offer(PublishChannel::dsn, "dsn", "d1");
  publisher->offer(PublishChannel::events, "status:updated", "s1");
  ASSERT_TRUE(eventually([&] { return server.request_count() >= 2; }));  // both in flight
  for (const char* body : {"d2", "d3", "d4"}) publisher->offer(PublishChannel::dsn, "dsn", body);
  publisher->offer(PublishChannel::events, "status:updated", "s2");
  publisher->offer(PublishChannel::events, "trajectories:updated", "t1");
  publisher->offer(PublishChannel::events, "status:updated", "s3");
  ASSERT_TRUE(eventually([&] { return publisher->delivered() == 5; }));
  std::this_thread::sleep_for(400ms);  // nothing else follows
  EXPECT_EQ(bodies(server, "/pub/dsn"), (std::vector<std::string>{"d1", "d4"}));
  EXPECT_EQ(bodies(server, "/pub/events"), (std::vector<std::string>{"s1", "t1", "s3"}));
  EXPECT_EQ(publisher->failed(), 0u);
}

TEST_F(PublisherTest, AFailedOrHangingPostIsCountedAndTheNextOneStillGoes) {
  std::mutex mutex;
  std::vector<int> statuses = {503, 0, 201};  // 0: never answers
  test_server::Server server([&](const test_server::Request&) {
    std::lock_guard guard(mutex);
    const int status = statuses.front();
    if (statuses.size() > 1) statuses.erase(statuses.begin());
    auto response = test_server::Response::text("", status == 0 ? 200 : status);
    response.hang = status == 0;
    return response;
  });
  auto publisher = start(server, 300ms);
  for (const char* body : {"a", "b", "c"}) {
    const auto before = publisher->failed() + publisher->delivered();
    publisher->offer(PublishChannel::dsn, "dsn", body);
    // The one that never gets an answer is cut off by the time-out.
    ASSERT_TRUE(eventually([&] { return publisher->failed() + publisher->delivered() > before; })) << body;
  }
  EXPECT_EQ(publisher->failed(), 2u);
  EXPECT_EQ(publisher->delivered(), 1u);
  EXPECT_EQ(bodies(server, "/pub/dsn"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(PublisherTest, NoPublisherListeningIsAFailureNotAStop) {
  const test_server::RefusingPort refusing;
  auto target = parse_publish_url("http://127.0.0.1:" + std::to_string(refusing.port()) + "/pub");
  ASSERT_TRUE(target.has_value());
  auto publisher = Publisher::start(PublisherOptions{*target}, runtime_.executor(), feeds_.receivers());
  ASSERT_TRUE(publisher.has_value());
  for (const char* body : {"a", "b"}) {
    (*publisher)->offer(PublishChannel::events, body, body);
    ASSERT_TRUE(eventually([&] { return (*publisher)->failed() >= (body[0] == 'a' ? 1u : 2u); }));
  }
}

}  // namespace
}  // namespace zenvara_app::serve
