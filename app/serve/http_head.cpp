/*
 * Finds, checks and splits the head of an HTTP/1 request, with no input or output of its own. The
 * caller looks for the blank line with find_head_end(), gets the refusal for an overlong head from
 * oversized_head(), and passes exactly one head to parse_request_head(), which returns either the
 * parsed request or the status to refuse it with. Parsing is strict: a doubtful head is refused,
 * not repaired. The lookups on RequestHead ignore case, and the parser itself uses them to settle
 * keep_alive.
 */
#include "serve/http_head.hpp"

#include <charconv>

#include "zenvara_core/text/ascii.hpp"

namespace zenvara_app::serve {
namespace {

namespace text = zenvara_core::text;

constexpr HeadRefusal kBadRequest{400, "Bad Request"};

// RFC 9110's tchar: what a method or a field name is made of.
constexpr bool is_token_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

constexpr bool is_token(std::string_view word) {
  // Refuses an empty method, and a field line that starts with its colon.
  if (word.empty()) return false;
  for (char c : word) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

// Visible ASCII, space, tab and obs-text; no control characters.
constexpr bool is_field_value(std::string_view value) {
  for (char c : value) {
    // Where char is signed, bytes from 0x80 up are negative and would count as control characters
    // without the cast.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7f) return false;
  }
  return true;
}

// The target's characters in origin form: no space, no controls, nothing above ASCII.
constexpr bool is_origin_form(std::string_view target) {
  if (!target.starts_with('/')) return false;
  for (char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f || c == '#') return false;
  }
  return true;
}

// At most 18 digits, so the value fits a 64-bit size without overflow. from_chars() takes no sign
// here and stops at the first other character, so "+5", "12a" and "5, 5" all fail.
std::optional<std::size_t> parse_length(std::string_view digits) {
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

// Returns the first field of that name; later ones are not looked at.
std::optional<std::string_view> RequestHead::field(std::string_view name) const {
  for (const auto& [field_name, value] : fields) {
    if (text::equals_ignoring_case(field_name, name)) return value;
  }
  return std::nullopt;
}

// Searches every field of that name, as a list may be spread over several lines. Whole items are
// compared: in "keep-alive, Upgrade" the token "upgrade" is found, but "alive" is not.
bool RequestHead::field_has_token(std::string_view name, std::string_view token) const {
  for (const auto& [field_name, value] : fields) {
    if (!text::equals_ignoring_case(field_name, name)) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      if (text::equals_ignoring_case(text::trim(rest.substr(0, comma), text::kSpaceTab), token)) return true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return false;
}

// Returns the length of the head including its blank line: for "GET / HTTP/1.1" and two line ends,
// 14 + 4 = 18. No value means that more must be read.
std::optional<std::size_t> find_head_end(std::string_view buffer) {
  const auto end = buffer.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  return end + 4;
}

HeadRefusal oversized_head(std::string_view buffer) {
  // Without a single line end, the request line alone has filled the buffer, so the target is to
  // blame; otherwise it is the fields.
  if (buffer.find("\r\n") == std::string_view::npos) return {414, "URI Too Long"};
  return {431, "Request Header Fields Too Large"};
}

std::expected<RequestHead, HeadRefusal> parse_request_head(std::string_view head) {
  if (!head.ends_with("\r\n\r\n")) return std::unexpected(kBadRequest);
  // One line end remains, so the search for the end of the request line below always succeeds.
  head.remove_suffix(2);  // each line below keeps its own CRLF off

  RequestHead request;
  const auto line_end = head.find("\r\n");
  const std::string_view line = head.substr(0, line_end);
  // Splitting at the first and last space leaves any extra space inside the target, where
  // is_origin_form() refuses it: "GET /a b HTTP/1.1" gives the target "/a b".
  const auto first_space = line.find(' ');
  const auto last_space = line.rfind(' ');
  if (first_space == std::string_view::npos || last_space == first_space) return std::unexpected(kBadRequest);
  request.method = line.substr(0, first_space);
  request.target = line.substr(first_space + 1, last_space - first_space - 1);
  const std::string_view version = line.substr(last_space + 1);
  if (!is_token(request.method) || !is_origin_form(request.target)) return std::unexpected(kBadRequest);
  if (version == "HTTP/1.1") {
    request.minor_version = 1;
  } else if (version == "HTTP/1.0") {
    request.minor_version = 0;
  } else if (version.starts_with("HTTP/") && version.size() == 8 && version[6] == '.') {
    // "HTTP/2.0" has the right shape and gets a 505, while "HTTP/2" is merely malformed and gets a
    // 400.
    return std::unexpected(HeadRefusal{505, "HTTP Version Not Supported"});
  } else {
    return std::unexpected(kBadRequest);
  }
  // Without a '?' the whole target is the path.
  request.path = request.target.substr(0, request.target.find('?'));

  bool saw_host = false;
  std::string_view rest = head.substr(line_end + 2);
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const std::string_view field_line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    const auto colon = field_line.find(':');
    // No colon, whitespace before it, or a line folded onto the one before.
    if (colon == std::string_view::npos) return std::unexpected(kBadRequest);
    const std::string_view name = field_line.substr(0, colon);
    const std::string_view value = text::trim(field_line.substr(colon + 1), text::kSpaceTab);
    if (!is_token(name) || !is_field_value(value)) return std::unexpected(kBadRequest);
    request.fields.emplace_back(name, value);

    // Two answers to "how long is the body" or "which site" let a proxy in
    // front and this server read one stream as different requests.
    if (text::equals_ignoring_case(name, "Content-Length")) {
      // A repeated length is refused even when both values agree.
      if (request.content_length) return std::unexpected(kBadRequest);
      request.content_length = parse_length(value);
      if (!request.content_length) return std::unexpected(kBadRequest);
    } else if (text::equals_ignoring_case(name, "Transfer-Encoding")) {
      request.transfer_encoding = true;
    } else if (text::equals_ignoring_case(name, "Host")) {
      if (saw_host) return std::unexpected(kBadRequest);
      saw_host = true;
      request.host = value;
    }
  }
  if (request.transfer_encoding && request.content_length) return std::unexpected(kBadRequest);
  // HTTP/1.0 requests may come without a Host, so whoever uses `host` has to expect it unset.
  if (request.minor_version == 1 && !saw_host) return std::unexpected(kBadRequest);

  // The default depends on the version: 1.1 stays open unless told to close, 1.0 closes unless
  // asked to stay open.
  if (request.minor_version == 1) {
    request.keep_alive = !request.field_has_token("Connection", "close");
  } else {
    request.keep_alive = request.field_has_token("Connection", "keep-alive");
  }
  return request;
}

}  // namespace zenvara_app::serve
