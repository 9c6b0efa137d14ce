// An IPv4 or IPv6 address, read from and written as its plain text form (dotted IPv4, or IPv6
// colon groups without brackets). A link-local IPv6 address is reachable only through one link, so
// it may carry the index of the interface it is reached through (its scope); the text form never
// shows it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarvi::base {

struct IpAddress {
  enum class Family { V4, V6 };

  Family family = Family::V4;
  // IPv4 uses the first four octets; the rest stay zero.
  std::array<std::uint8_t, 16> octets{};
  // The interface a link-local IPv6 address is reached through (sin6_scope_id); 0 for none and for
  // every other address.
  std::uint32_t scope_id = 0;

  [[nodiscard]] static IpAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
  [[nodiscard]] static IpAddress v6(const std::array<std::uint8_t, 16>& octets);

  // "1.2.3.4" (four decimal parts, no leading zeros) or an IPv6 text without brackets ("::1",
  // "::ffff:1.2.3.4"); anything else, brackets included, is not an address.
  [[nodiscard]] static std::optional<IpAddress> parse(std::string_view text);
  // The canonical text ("1.2.3.4", "2001:db8::1").
  [[nodiscard]] std::string text() const;
  // An IPv6 address in ::ffff:0:0/96, whose last four octets are an IPv4 address.
  [[nodiscard]] bool is_ipv4_mapped() const noexcept;
  // This machine's own: 127.0.0.0/8, ::1, or 127.0.0.0/8 written as ::ffff:127.x.y.z.
  [[nodiscard]] bool is_loopback() const noexcept;
  // An IPv6 link-local address: fe80::/10.
  [[nodiscard]] bool is_ipv6_link_local() const noexcept;

  friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

}  // namespace zarvi::base
