#pragma once
// The decisions the server takes from a request's line and headers alone,
// apart from the connections so that they can be tested as plain functions.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zenvara_app::serve {

/// What a request path asks for.
struct Route {
  enum class Kind { page_file, missions, trajectory, status, dsn_socket, events_socket };
  Kind kind = Kind::page_file;
  /// With `trajectory`: the series key, percent-decoded ("artemis-2-moon").
  std::string key;
};

/// The route of a request path (without its query). A trajectory path whose
/// key is empty or holds a "/" after decoding is a page file (and so 404).
Route route_for(std::string_view path);

/// DNS rebinding defence for a server bound to a loopback address: a browser
/// that was led to this port under a foreign name sends that name as Host.
/// Allowed are "localhost", "127.0.0.1" and "[::1]" (any letter case), with
/// `port`, or without one when `port` is 80.
bool loopback_host_allowed(std::string_view host_header, std::uint16_t port);

/// The same defence for a server bound to the network, where the names it
/// is reached under are not all known: a Host that is an IP literal (any
/// port) cannot have been rebound, and names are allowed when listed in
/// `names` (any letter case, any port). "localhost" is always allowed.
bool network_host_allowed(std::string_view host_header, std::span<const std::string> names);

/// The public origin of a deployment behind a reverse proxy, as browsers
/// see it: "https://orbelin.example.org" or "http://wall.example:8080".
struct PublicOrigin {
  /// Scheme and authority, lower-case, without a trailing "/".
  std::string origin;
  /// The authority's host name alone ("orbelin.example.org").
  std::string host;
};

/// Reads a public origin: http or https, a host, an optional port, and at
/// most a "/" after it. The error says what is wrong with the text.
std::expected<PublicOrigin, std::string> parse_public_origin(std::string_view text);

/// A browser's WebSocket is allowed only from a page of this server: its
/// Origin must be http or https with exactly the authority the request's
/// Host names, or be the public origin (behind a proxy, which may send its
/// own Host). Clients that are not browsers send no Origin and are allowed.
bool websocket_origin_allowed(std::optional<std::string_view> origin, std::string_view host_header,
                              const std::optional<PublicOrigin>& public_origin = std::nullopt);

/// A strong entity tag for a body, quoted: the same bytes always give the
/// same tag, in this and in any later run of the same build.
std::string entity_tag(std::string_view body);

/// True when an If-None-Match header names `tag` (or is "*"). Weak tags
/// ("W/...") match their strong form, as RFC 9110 has it for GET.
bool if_none_match_matches(std::string_view header, std::string_view tag);

}  // namespace zenvara_app::serve
