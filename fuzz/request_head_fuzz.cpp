// The web server's reader of request heads: a head it accepts, written back
// from what it read, reads again as the same request, and every field it
// gives lies inside the bytes it was given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "serve/http_head.hpp"

namespace {

// An empty part passes wherever it points, because an empty view may hold a null pointer. In a
// whole of 10 bytes, a part at offset 4 passes with length 6 and fails with length 7.
bool inside(std::string_view part, std::string_view whole) {
  return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zenvara_app::serve;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto end = find_head_end(input);
  if (!end) return 0;
  // The parser sees only the head, a prefix of the input, so a view into the head also lies inside
  // the whole input.
  const auto head = parse_request_head(input.substr(0, *end));
  if (!head) {
    orbelin_fuzz::check(head.error().status == 400 || head.error().status == 505, "a refusal is 400 or 505");
    return 0;
  }
  // These tests compare addresses, not contents: a field copied to other storage would fail even
  // with the right text.
  orbelin_fuzz::check(inside(head->method, input) && inside(head->target, input) && inside(head->host, input),
                      "the request line and Host point into the input");
  orbelin_fuzz::check(head->target.starts_with(head->path) && head->path.starts_with('/'), "the path begins the target");
  // The head is rebuilt from the parsed values alone, so whatever the parser normalised must
  // itself be accepted. A minor version other than 1 is written as 1.0.
  std::string again = std::string(head->method) + " " + std::string(head->target) +
                      (head->minor_version == 1 ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n");
  for (const auto& [name, value] : head->fields) {
    orbelin_fuzz::check(inside(name, input) && inside(value, input), "fields point into the input");
    again += std::string(name) + ": " + std::string(value) + "\r\n";
  }
  again += "\r\n";
  // The fields of reread are views into again, so that string must stay alive and unchanged until
  // the comparison is done.
  const auto reread = parse_request_head(again);
  orbelin_fuzz::check(reread.has_value(), "a written head reads back");
  orbelin_fuzz::check(reread->method == head->method && reread->target == head->target &&
                          reread->fields == head->fields && reread->content_length == head->content_length &&
                          reread->keep_alive == head->keep_alive && reread->has_body() == head->has_body(),
                      "a written head reads back as the same request");
  return 0;
}
