#pragma once
// The head of an HTTP/1.1 request (request line and header fields), read
// strictly: the server answers GET and HEAD of a page and a small API, so
// anything a browser, a proxy or curl would not send is refused, not guessed.

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zenvara_app::serve {

/// Why a head cannot be answered: the status to answer with, and its text.
struct HeadRefusal {
  unsigned status = 400;
  std::string_view reason = "Bad Request";
};

/// A parsed head. Every view points into the text given to `parse_request_head`.
struct RequestHead {
  std::string_view method;
  /// The request target as sent, in origin form ("/api/missions?x=1").
  std::string_view target;
  /// The target up to its "?", still percent-encoded.
  std::string_view path;
  /// 0 for HTTP/1.0, 1 for HTTP/1.1.
  int minor_version = 1;
  /// The fields in the order sent, names as sent, values without the
  /// whitespace around them.
  std::vector<std::pair<std::string_view, std::string_view>> fields;

  /// Content-Length, when sent (once, as digits).
  std::optional<std::size_t> content_length;
  /// A Transfer-Encoding field was sent: a body of unknown length follows.
  bool transfer_encoding = false;
  /// The Host field (the empty view when absent, which HTTP/1.0 allows).
  std::string_view host;
  /// After the answer the client expects the connection to stay open.
  bool keep_alive = true;

  /// The first field of that name (any letter case).
  std::optional<std::string_view> field(std::string_view name) const;
  /// Whether a comma-separated field (of any of its lines) lists `token`, in any letter case.
  bool field_has_token(std::string_view name, std::string_view token) const;
  /// A body follows the head.
  bool has_body() const { return transfer_encoding || content_length.value_or(0) > 0; }
};

/// Where the head ends in `buffer`: the offset just after its empty line
/// ("\r\n\r\n"), or nothing while it is incomplete. Lines end in CRLF; a
/// bare LF is refused by `parse_request_head`.
std::optional<std::size_t> find_head_end(std::string_view buffer);

/// The refusal of a head that grew past the limit before it ended: 414
/// while the request line itself is unfinished, else 431.
HeadRefusal oversized_head(std::string_view buffer);

/// Reads a whole head (up to and including its empty line). Refused with 400
/// for a malformed line or field, a field folded over lines, a repeated
/// Content-Length or Host, Content-Length with Transfer-Encoding, a target
/// not in origin form, or an HTTP/1.1 request without Host; 505 for another
/// HTTP version.
std::expected<RequestHead, HeadRefusal> parse_request_head(std::string_view head);

}  // namespace zenvara_app::serve
