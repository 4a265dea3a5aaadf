/*
 * Runs the listen address parser over tables of accepted and refused texts. For accepted ones it
 * also checks the loopback and any queries and the text written back, so a parsed address is
 * followed through its whole use. Refusals are compared by their full message, so a change of
 * wording in the parser has to be repeated here.
 */
#include "serve/listen_address.hpp"

#include <gtest/gtest.h>

namespace zenvara_app::serve {
namespace {

TEST(ListenAddress, ReadsPortAloneOrWithAnAddress) {
  struct Case {
    const char* text;
    const char* ip;
    std::uint16_t port;
    bool loopback;
    bool any;
    const char* authority;
  };
  // The text written back can differ from the text read: a lone port gains the default address,
  // and "localhost" comes back as 127.0.0.1.
  const Case cases[] = {
      {"8080", "127.0.0.1", 8080, true, false, "127.0.0.1:8080"},
      {"0", "127.0.0.1", 0, true, false, "127.0.0.1:0"},
      {"127.0.0.1:80", "127.0.0.1", 80, true, false, "127.0.0.1:80"},
      {"localhost:8080", "127.0.0.1", 8080, true, false, "127.0.0.1:8080"},
      {"0.0.0.0:8080", "0.0.0.0", 8080, false, true, "0.0.0.0:8080"},
      {"192.168.1.20:65535", "192.168.1.20", 65535, false, false, "192.168.1.20:65535"},
      {"[::1]:8080", "::1", 8080, true, false, "[::1]:8080"},
      {"[::]:8080", "::", 8080, false, true, "[::]:8080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto address = parse_listen_address(c.text);
    ASSERT_TRUE(address) << address.error();
    EXPECT_EQ(address->ip, c.ip);
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->loopback(), c.loopback);
    EXPECT_EQ(address->any(), c.any);
    EXPECT_EQ(address->authority(), c.authority);
  }
}

TEST(ListenAddress, RefusesWhatIsNotAnAddressAndPort) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "\"\" is not a port (0 to 65535)"},
      {"65536", "\"65536\" is not a port (0 to 65535)"},
      {"-1", "\"-1\" is not a port (0 to 65535)"},
      {"80a", "\"80a\" is not a port (0 to 65535)"},
      {"127.0.0.1:", "\"\" is not a port (0 to 65535)"},
      {"example.org:80", "\"example.org\" is not an IP address"},
      {"::1:8080", "\"::1:8080\": write an IPv6 address in brackets, as [::1]:8080"},
      {"[::1]8080", "\"[::1]8080\" is not [IPV6]:PORT"},
      {"[127.0.0.1]:80", "\"127.0.0.1\" is not an IPv6 address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto address = parse_listen_address(c.text);
    ASSERT_FALSE(address);
    EXPECT_EQ(address.error(), c.error);
  }
}

}  // namespace
}  // namespace zenvara_app::serve
