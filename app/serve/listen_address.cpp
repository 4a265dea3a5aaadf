/*
 * Turns the text of a listen address into an IP literal and a port, and back into text. The parser
 * splits the two parts and lets GLib decide whether the first is an IP literal. The queries parse
 * the stored literal again on each call, so an ip that does not parse is neither loopback nor any.
 */
#include "serve/listen_address.hpp"

#include <gio/gio.h>

#include <fmt/format.h>

#include "page/glib_ptr.hpp"
#include "zenvara_core/text/decimal.hpp"

namespace zenvara_app::serve {
namespace {

GObjectPtr<GInetAddress> inet_address(const std::string& ip) {
  return adopt(g_inet_address_new_from_string(ip.c_str()));
}

}  // namespace

bool ListenAddress::loopback() const {
  auto address = inet_address(ip);
  return address && g_inet_address_get_is_loopback(address.get());
}

bool ListenAddress::any() const {
  auto address = inet_address(ip);
  return address && g_inet_address_get_is_any(address.get());
}

std::string ListenAddress::authority() const { return authority(port); }

std::string ListenAddress::authority(std::uint16_t actual_port) const {
  // A colon occurs in IPv6 literals but not in IPv4 ones, so it decides on the brackets.
  if (ip.find(':') != std::string::npos) return fmt::format("[{}]:{}", ip, actual_port);
  return fmt::format("{}:{}", ip, actual_port);
}

std::expected<ListenAddress, std::string> parse_listen_address(std::string_view text) {
  ListenAddress result;
  // Without a colon the whole text is the port, and ip keeps its default.
  std::string_view port_text = text;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return std::unexpected(fmt::format("\"{}\" is not [IPV6]:PORT", text));
    }
    // In "[::1]:8080" the bracket closes at 4: three characters from 1 give "::1", and the port
    // starts at 6.
    result.ip = std::string(text.substr(1, close - 1));
    port_text = text.substr(close + 2);
    auto address = inet_address(result.ip);
    if (!address || g_inet_address_get_family(address.get()) != G_SOCKET_FAMILY_IPV6) {
      return std::unexpected(fmt::format("\"{}\" is not an IPv6 address", result.ip));
    }
  } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    const auto host = text.substr(0, colon);
    port_text = text.substr(colon + 1);
    // The split is at the last colon, so "::1:8080" leaves "::1" here, which could equally be part
    // of a longer address.
    if (host.find(':') != std::string_view::npos) {
      return std::unexpected(fmt::format("\"{}\": write an IPv6 address in brackets, as [::1]:8080", text));
    }
    result.ip = host == "localhost" ? "127.0.0.1" : std::string(host);
    if (!inet_address(result.ip)) {
      return std::unexpected(fmt::format("\"{}\" is not an IP address", host));
    }
  }
  const auto port = zenvara_core::text::read_integer<unsigned>(port_text);
  // Checked before narrowing: 65536 would become 0 in 16 bits.
  if (!port || *port > 65535) {
    return std::unexpected(fmt::format("\"{}\" is not a port (0 to 65535)", port_text));
  }
  result.port = static_cast<std::uint16_t>(*port);
  return result;
}

}  // namespace zenvara_app::serve
