#pragma once
// Where `orbelin --serve` listens: "[ADDRESS:]PORT" on the command line.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zenvara_app::serve {

/// An IP address and a TCP port to listen on.
struct ListenAddress {
  /// An IPv4 or IPv6 literal, without brackets: "127.0.0.1", "0.0.0.0", "::1".
  std::string ip = "127.0.0.1";
  /// 0 lets the system pick a free port.
  std::uint16_t port = 0;

  /// True for 127.0.0.0/8 and ::1: only this machine can connect.
  bool loopback() const;
  /// True for 0.0.0.0 and "::": every interface of the machine.
  bool any() const;
  /// "127.0.0.1:8080" or "[::1]:8080".
  std::string authority() const;
  std::string authority(std::uint16_t actual_port) const;
};

/// Reads "PORT", "ADDRESS:PORT" or "[IPV6]:PORT". The address must be an IP
/// literal or "localhost" (127.0.0.1); without one it is 127.0.0.1. The error
/// says what is wrong with the text.
std::expected<ListenAddress, std::string> parse_listen_address(std::string_view text);

}  // namespace zenvara_app::serve
