#include <string>

#include <gtest/gtest.h>

#include "zenvara_core/http/client.hpp"

namespace zenvara_core::http {
namespace {

TEST(LoggableUrl, HidesCredentialsAndKeepsTheRest) {
  struct Case {
    const char* url;
    const char* logged;
  };
  const Case cases[] = {
      {"https://ssd.jpl.nasa.gov/api/horizons.api", "https://ssd.jpl.nasa.gov/api/horizons.api"},
      {"https://user:secret@mirror.example/api/horizons.api", "https://***@mirror.example/api/horizons.api"},
      {"http://token@127.0.0.1:8080", "http://***@127.0.0.1:8080"},
      // A password may hold "@" and ":"; the host is what follows the last "@".
      {"https://me:p@ss:w@rd@host.example:443/x", "https://***@host.example:443/x"},
      // An "@" after the authority belongs to the path, query or fragment.
      {"https://host.example/people/@me?to=a@b#c@d", "https://host.example/people/@me?to=a@b#c@d"},
      {"https://host.example?to=user:pw@elsewhere", "https://host.example?to=user:pw@elsewhere"},
      // Without a scheme curl still reads user-info before the host.
      {"user:pw@host.example/feed.xml", "***@host.example/feed.xml"},
      {"HTTPS://u:p@HOST.example", "HTTPS://***@HOST.example"},
      {"", ""},
      {"not a url", "not a url"},
  };
  for (const auto& c : cases) EXPECT_EQ(loggable_url(c.url), c.logged) << c.url;
}

TEST(IsHttps, OnlyTheHttpsSchemeCounts) {
  EXPECT_TRUE(is_https("https://eyes.nasa.gov/dsn/data/dsn.xml"));
  EXPECT_TRUE(is_https("HTTPS://eyes.nasa.gov"));
  EXPECT_FALSE(is_https("http://127.0.0.1:8765/dsn/data/dsn.xml"));
  EXPECT_FALSE(is_https("httpsx://host"));
  EXPECT_FALSE(is_https("https:/host"));
  EXPECT_FALSE(is_https("eyes.nasa.gov/dsn/data/dsn.xml"));
  EXPECT_FALSE(is_https(""));
}

TEST(UnencryptedEndpointWarning, NamesTheVariableAndTheUrlWithoutCredentials) {
  EXPECT_EQ(unencrypted_endpoint_warning("ORBELIN_DSN_URL", "http://me:secret@127.0.0.1:8765/dsn.xml"),
            "ORBELIN_DSN_URL is not https (http://***@127.0.0.1:8765/dsn.xml): its answers arrive "
            "unencrypted and can be changed on the way");
}

}  // namespace
}  // namespace zenvara_core::http
