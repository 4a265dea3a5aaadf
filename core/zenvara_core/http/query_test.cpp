/*
 * Checks that encode_query joins pairs in the order given with form escaping, and that status_text
 * renders a code with its reason phrase.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "zenvara_core/http/client.hpp"

namespace zenvara_core::http {
namespace {

TEST(EncodeQuery, WritesPairsFormEncodedInTheGivenOrder) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> query;
    std::string expected;
  };
  // Repeated keys stay separate and unsorted, an empty value keeps its '=', and the two UTF-8
  // bytes C3 A9 become two escapes, %C3%A9.
  const std::vector<Case> cases = {
      {{}, ""},
      {{{"format", "json"}, {"COMMAND", "-1024"}}, "format=json&COMMAND=-1024"},
      {{{"b", "1"}, {"a", "2"}, {"b", "3"}}, "b=1&a=2&b=3"},
      {{{"START_TIME", "'2026-04-02 12:01:09'"}}, "START_TIME=%272026-04-02+12%3A01%3A09%27"},
      {{{"CENTER", "500@399"}}, "CENTER=500%40399"},
      {{{"k", "a*b-c.d_e~f"}}, "k=a*b-c.d_e%7Ef"},
      {{{"k", "&=+%/?#"}}, "k=%26%3D%2B%25%2F%3F%23"},
      {{{"k", "\xC3\xA9"}}, "k=%C3%A9"},
      {{{"a b", ""}}, "a+b="},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_query(c.query), c.expected);
}

TEST(StatusText, IsTheCodeAndItsStandardReasonPhrase) {
  EXPECT_EQ(status_text(200), "200 OK");
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(500), "500 Internal Server Error");
  EXPECT_EQ(status_text(503), "503 Service Unavailable");
  // A code without a standard phrase yields the bare number, with no trailing space.
  EXPECT_EQ(status_text(599), "599");
}

}  // namespace
}  // namespace zenvara_core::http
