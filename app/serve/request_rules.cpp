#include "serve/request_rules.hpp"

#include <glib.h>

#include <cstdio>
#include <string>

#include "page/glib_ptr.hpp"
#include "zenvara_core/text/ascii.hpp"

namespace zenvara_app::serve {
namespace {

namespace text = zenvara_core::text;

constexpr std::string_view kMissions = "/api/missions";
constexpr std::string_view kTrajectorySuffix = "/trajectory";

std::string quoted_error(std::string_view value, std::string_view what) {
  return "\"" + std::string(value) + "\" " + std::string(what);
}

// A Host value's name and port text: "[::1]:80" gives "[::1]" and "80".
struct HostParts {
  std::string_view name;
  std::optional<std::string_view> port;
};

std::optional<HostParts> split_host(std::string_view host) {
  HostParts parts{host, std::nullopt};
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return std::nullopt;
      parts.port = host.substr(close + 2);
    }
    parts.name = host.substr(0, close + 1);
  } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
    parts.port = host.substr(colon + 1);
    parts.name = host.substr(0, colon);
  }
  if (parts.name.empty()) return std::nullopt;
  if (parts.port) {
    if (parts.port->empty() || parts.port->size() > 5) return std::nullopt;
    for (char c : *parts.port) {
      if (c < '0' || c > '9') return std::nullopt;
    }
  }
  return parts;
}

bool is_ipv4_literal(std::string_view name) {
  int parts = 0;
  while (true) {
    const auto dot = name.find('.');
    const auto part = name.substr(0, dot);
    if (part.empty() || part.size() > 3) return false;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
    }
    if (std::stoi(std::string(part)) > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  return parts == 4;
}

bool is_ipv6_literal(std::string_view name) {
  if (name.size() < 4 || !name.starts_with('[') || !name.ends_with(']')) return false;
  for (char c : name.substr(1, name.size() - 2)) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != ':' && c != '.') return false;
  }
  return true;
}

// Host names: letters, digits, "-" and ".".
bool is_host_name(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

Route route_for(std::string_view path) {
  if (path == kMissions) return {Route::Kind::missions, {}};
  if (path == "/api/status") return {Route::Kind::status, {}};
  if (path == "/ws/dsn") return {Route::Kind::dsn_socket, {}};
  if (path == "/ws/events") return {Route::Kind::events_socket, {}};
  if (path.starts_with(kMissions) && path.size() > kMissions.size() && path[kMissions.size()] == '/' &&
      path.ends_with(kTrajectorySuffix)) {
    const auto begin = kMissions.size() + 1;
    const auto end = path.size() - kTrajectorySuffix.size();
    if (end > begin) {
      const auto encoded = path.substr(begin, end - begin);
      // NULL on a malformed escape or an escaped "/" or NUL.
      GCharPtr key(g_uri_unescape_segment(encoded.data(), encoded.data() + encoded.size(), "/"));
      if (key && *key.get() != '\0' && std::string_view(key.get()).find('/') == std::string_view::npos) {
        return {Route::Kind::trajectory, std::string(key.get())};
      }
    }
  }
  return {Route::Kind::page_file, {}};
}

bool loopback_host_allowed(std::string_view host_header, std::uint16_t port) {
  const auto parts = split_host(host_header);
  if (!parts) return false;
  const std::string_view name = parts->name;
  const std::optional<std::string_view> port_text = parts->port;
  const bool known = text::equals_ignoring_case(name, "localhost") || name == "127.0.0.1" || name == "[::1]";
  if (!known) return false;
  if (!port_text) return port == 80;
  char expected[8];
  const int length = std::snprintf(expected, sizeof expected, "%u", static_cast<unsigned>(port));
  return *port_text == std::string_view(expected, static_cast<std::size_t>(length));
}

bool network_host_allowed(std::string_view host_header, std::span<const std::string> names) {
  const auto parts = split_host(host_header);
  if (!parts) return false;
  if (is_ipv4_literal(parts->name) || is_ipv6_literal(parts->name)) return true;
  if (text::equals_ignoring_case(parts->name, "localhost")) return true;
  for (const auto& name : names) {
    if (text::equals_ignoring_case(parts->name, name)) return true;
  }
  return false;
}

std::expected<PublicOrigin, std::string> parse_public_origin(std::string_view value) {
  std::string_view rest = value;
  std::string scheme;
  if (text::starts_with_ignoring_case(rest, "https://")) {
    scheme = "https://";
  } else if (text::starts_with_ignoring_case(rest, "http://")) {
    scheme = "http://";
  } else {
    return std::unexpected(quoted_error(value, "must begin with https:// or http://"));
  }
  rest.remove_prefix(scheme.size());
  if (rest.ends_with('/')) rest.remove_suffix(1);
  const auto parts = split_host(rest);
  if (!parts || rest.find_first_of("/?#@") != std::string_view::npos ||
      !(is_host_name(parts->name) || is_ipv6_literal(parts->name))) {
    return std::unexpected(quoted_error(value, "must be a scheme and a host, with an optional port and no path"));
  }
  return PublicOrigin{scheme + text::ascii_lower(rest), text::ascii_lower(parts->name)};
}

bool websocket_origin_allowed(std::optional<std::string_view> origin, std::string_view host_header,
                              const std::optional<PublicOrigin>& public_origin) {
  if (!origin) return true;
  if (public_origin && text::equals_ignoring_case(*origin, public_origin->origin)) return true;
  std::string_view authority;
  if (origin->starts_with("http://")) {
    authority = origin->substr(7);
  } else if (origin->starts_with("https://")) {
    authority = origin->substr(8);
  } else {
    return false;  // "null" (a sandboxed or file page) and every other scheme
  }
  return !host_header.empty() && text::equals_ignoring_case(authority, host_header);
}

std::string entity_tag(std::string_view body) {
  const auto hash = std::hash<std::string_view>{}(body);
  char text[48];
  const int length = std::snprintf(text, sizeof text, "\"%zx-%016zx\"", body.size(), static_cast<std::size_t>(hash));
  return std::string(text, static_cast<std::size_t>(length));
}

bool if_none_match_matches(std::string_view header, std::string_view tag) {
  while (!header.empty()) {
    const auto comma = header.find(',');
    auto item = text::trim(header.substr(0, comma), text::kSpaceTab);
    if (item == "*") return true;
    if (item.starts_with("W/")) item.remove_prefix(2);
    if (item == tag) return true;
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace zenvara_app::serve
