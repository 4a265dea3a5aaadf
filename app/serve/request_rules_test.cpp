#include "serve/request_rules.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zenvara_app::serve {
namespace {

TEST(RequestRules, RoutesApiSocketAndPagePaths) {
  using Kind = Route::Kind;
  struct Case {
    const char* path;
    Kind kind;
    const char* key;
  };
  const Case cases[] = {
      {"/api/missions", Kind::missions, ""},
      {"/api/missions/artemis-2/trajectory", Kind::trajectory, "artemis-2"},
      {"/api/missions/artemis-2-moon/trajectory", Kind::trajectory, "artemis-2-moon"},
      {"/api/missions/new%20horizons/trajectory", Kind::trajectory, "new horizons"},
      {"/api/status", Kind::status, ""},
      {"/ws/dsn", Kind::dsn_socket, ""},
      {"/ws/events", Kind::events_socket, ""},
      // Everything else is looked up among the page files, which have none of these.
      {"/api/missions/", Kind::page_file, ""},
      {"/api/missions//trajectory", Kind::page_file, ""},
      {"/api/missions/a/b/trajectory", Kind::page_file, ""},
      {"/api/missions/a%2Fb/trajectory", Kind::page_file, ""},
      {"/api/missions/%00/trajectory", Kind::page_file, ""},
      {"/api/missions/%zz/trajectory", Kind::page_file, ""},
      {"/api/missionsx", Kind::page_file, ""},
      {"/ws/dsn/", Kind::page_file, ""},
      {"/ws/events/", Kind::page_file, ""},
      {"/api/status/", Kind::page_file, ""},
      {"/", Kind::page_file, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Route route = route_for(c.path);
    EXPECT_EQ(route.kind, c.kind);
    EXPECT_EQ(route.key, c.key);
  }
}

TEST(RequestRules, LoopbackServerAnswersOnlyItsOwnNames) {
  struct Case {
    const char* host;
    std::uint16_t port;
    bool allowed;
  };
  const Case cases[] = {
      {"127.0.0.1:8080", 8080, true},
      {"localhost:8080", 8080, true},
      {"LocalHost:8080", 8080, true},
      {"[::1]:8080", 8080, true},
      {"localhost", 80, true},
      {"localhost", 8080, false},
      {"localhost:8081", 8080, false},
      {"localhost:", 8080, false},
      {"attacker.example:8080", 8080, false},
      {"localhost.attacker.example:8080", 8080, false},
      {"127.0.0.2:8080", 8080, false},
      {"[::1", 8080, false},
      {"[::1]x8080", 8080, false},
      {"", 8080, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(loopback_host_allowed(c.host, c.port), c.allowed);
  }
}

TEST(RequestRules, SocketOriginMustBeThePageOfThisHost) {
  struct Case {
    std::optional<std::string_view> origin;
    const char* host;
    bool allowed;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", "127.0.0.1:8080", true},
      {"http://Wall.Example:8080", "wall.example:8080", true},
      {"https://tracker.example", "tracker.example", true},  // behind a TLS proxy
      {std::nullopt, "127.0.0.1:8080", true},                // not a browser
      {"http://evil.example", "127.0.0.1:8080", false},
      {"http://127.0.0.1:9999", "127.0.0.1:8080", false},
      {"http://127.0.0.1:8080.evil.example", "127.0.0.1:8080", false},
      {"null", "127.0.0.1:8080", false},
      {"file://", "127.0.0.1:8080", false},
      {"http://127.0.0.1:8080", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin.value_or("(none)"));
    EXPECT_EQ(websocket_origin_allowed(c.origin, c.host), c.allowed);
  }
}

TEST(RequestRules, NetworkServerAnswersAddressesAndItsNamesOnly) {
  const std::vector<std::string> names{"wall", "wall.local", "orbelin.example.org"};
  struct Case {
    const char* host;
    bool allowed;
  };
  const Case cases[] = {
      {"192.168.1.20:8080", true},  // an address cannot have been rebound
      {"192.168.1.20", true},
      {"[fe80::1]:8080", true},
      {"localhost:8080", true},
      {"WALL:8080", true},
      {"wall.local", true},
      {"orbelin.example.org", true},
      {"attacker.example:8080", false},  // a name the attacker points at us
      {"wall.attacker.example", false},
      {"192.168.1.20.attacker.example", false},
      {"999.1.1.1", false},
      {"wall:80x", false},
      {"[fe80::1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(network_host_allowed(c.host, names), c.allowed);
  }
}

TEST(RequestRules, PublicOriginIsASchemeAndAnAuthority) {
  struct Case {
    const char* text;
    const char* origin;  // null: refused
    const char* host;
  };
  const Case cases[] = {
      {"https://Orbelin.Example.org", "https://orbelin.example.org", "orbelin.example.org"},
      {"https://orbelin.example.org/", "https://orbelin.example.org", "orbelin.example.org"},
      {"http://wall.example:8080", "http://wall.example:8080", "wall.example"},
      {"ftp://orbelin.example.org", nullptr, nullptr},
      {"orbelin.example.org", nullptr, nullptr},
      {"https://orbelin.example.org/page", nullptr, nullptr},
      {"https://user@orbelin.example.org", nullptr, nullptr},
      {"https://", nullptr, nullptr},
      {"https://orbelin.example.org:http", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_public_origin(c.text);
    if (c.origin == nullptr) {
      EXPECT_FALSE(parsed);
      continue;
    }
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->origin, c.origin);
    EXPECT_EQ(parsed->host, c.host);
  }
  // Behind a proxy that passes its own Host on, the public origin's pages may still open sockets.
  const std::optional<PublicOrigin> origin = parse_public_origin("https://orbelin.example.org").value();
  EXPECT_TRUE(websocket_origin_allowed("https://orbelin.example.org", "127.0.0.1:8080", origin));
  EXPECT_FALSE(websocket_origin_allowed("https://evil.example", "127.0.0.1:8080", origin));
  EXPECT_FALSE(websocket_origin_allowed("http://orbelin.example.org", "127.0.0.1:8080", origin));
}

TEST(RequestRules, EntityTagFollowsTheBytes) {
  const auto tag = entity_tag("[1,2,3]");
  EXPECT_EQ(tag, entity_tag("[1,2,3]"));
  EXPECT_NE(tag, entity_tag("[1,2,4]"));
  EXPECT_TRUE(tag.starts_with('"') && tag.ends_with('"'));
  EXPECT_EQ(tag.find_first_of(", \\", 1), std::string::npos);
}

TEST(RequestRules, IfNoneMatchListsAndWildcard) {
  const std::string tag = "\"7-abc\"";
  struct Case {
    const char* header;
    bool matches;
  };
  const Case cases[] = {
      {"\"7-abc\"", true},
      {"W/\"7-abc\"", true},
      {"\"x\", \"7-abc\"", true},
      {" \"x\" ,\t\"7-abc\" ", true},
      {"*", true},
      {"\"7-abd\"", false},
      {"7-abc", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(if_none_match_matches(c.header, tag), c.matches);
  }
}

}  // namespace
}  // namespace zenvara_app::serve
