#include "serve/request_rules.hpp"

#include <glib.h>

#include <cstdio>

#include "shell/glib_ptr.hpp"
#include "zenvara_core/text/ascii.hpp"

namespace zenvara_app::serve {
namespace {

namespace text = zenvara_core::text;

constexpr std::string_view kMissions = "/api/missions";
constexpr std::string_view kTrajectorySuffix = "/trajectory";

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
      shell::GCharPtr key(g_uri_unescape_segment(encoded.data(), encoded.data() + encoded.size(), "/"));
      if (key && *key.get() != '\0' && std::string_view(key.get()).find('/') == std::string_view::npos) {
        return {Route::Kind::trajectory, std::string(key.get())};
      }
    }
  }
  return {Route::Kind::page_file, {}};
}

bool loopback_host_allowed(std::string_view host_header, std::uint16_t port) {
  std::string_view name = host_header;
  std::optional<std::string_view> port_text;
  if (name.starts_with('[')) {
    const auto close = name.find(']');
    if (close == std::string_view::npos) return false;
    if (close + 1 < name.size()) {
      if (name[close + 1] != ':') return false;
      port_text = name.substr(close + 2);
    }
    name = name.substr(0, close + 1);
  } else if (const auto colon = name.find(':'); colon != std::string_view::npos) {
    port_text = name.substr(colon + 1);
    name = name.substr(0, colon);
  }
  const bool known = text::equals_ignoring_case(name, "localhost") || name == "127.0.0.1" || name == "[::1]";
  if (!known) return false;
  if (!port_text) return port == 80;
  char expected[8];
  const int length = std::snprintf(expected, sizeof expected, "%u", static_cast<unsigned>(port));
  return *port_text == std::string_view(expected, static_cast<std::size_t>(length));
}

bool websocket_origin_allowed(std::optional<std::string_view> origin, std::string_view host_header) {
  if (!origin) return true;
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
