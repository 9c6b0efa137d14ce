#include "base/ip_address.h"

#include <arpa/inet.h>

#include <cstddef>

#include "base/url_host.h"

namespace zarvi::base {

namespace {

// inet_pton reads a C string: a NUL inside the text would end it early and let a longer text pass
// as its prefix. INET6_ADDRSTRLEN bounds every valid form, so longer texts need no copy at all.
bool fits_inet_pton(std::string_view text) {
  return !text.empty() && text.size() < INET6_ADDRSTRLEN && text.find('\0') == std::string_view::npos;
}

std::string dotted(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return std::to_string(a) + '.' + std::to_string(b) + '.' + std::to_string(c) + '.' + std::to_string(d);
}

}  // namespace

IpAddress IpAddress::v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  IpAddress address;
  address.family = Family::V4;
  address.octets[0] = a;
  address.octets[1] = b;
  address.octets[2] = c;
  address.octets[3] = d;
  return address;
}

IpAddress IpAddress::v6(const std::array<std::uint8_t, 16>& octets) {
  IpAddress address;
  address.family = Family::V6;
  address.octets = octets;
  return address;
}

// glibc's inet_pton takes exactly the forms wanted here: four decimal parts 0-255 without leading
// zeros (no hex, octal or shortened forms), and RFC 4291 IPv6 text with an optional dotted tail.
std::optional<IpAddress> IpAddress::parse(std::string_view text) {
  if (!fits_inet_pton(text)) return std::nullopt;
  const std::string c_text(text);
  std::array<std::uint8_t, 16> octets{};
  if (inet_pton(AF_INET, c_text.c_str(), octets.data()) == 1) {
    return v4(octets[0], octets[1], octets[2], octets[3]);
  }
  if (inet_pton(AF_INET6, c_text.c_str(), octets.data()) == 1) return v6(octets);
  return std::nullopt;
}

bool IpAddress::is_ipv4_mapped() const noexcept {
  if (family != Family::V6) return false;
  for (std::size_t i = 0; i < 10; ++i) {
    if (octets[i] != 0) return false;
  }
  return octets[10] == 0xFF && octets[11] == 0xFF;
}

bool IpAddress::is_loopback() const noexcept {
  if (family == Family::V4) return octets[0] == 127;
  if (is_ipv4_mapped()) return octets[12] == 127;
  for (std::size_t i = 0; i < 15; ++i) {
    if (octets[i] != 0) return false;
  }
  return octets[15] == 1;
}

bool IpAddress::is_ipv6_link_local() const noexcept {
  return family == Family::V6 && octets[0] == 0xfe && (octets[1] & 0xc0) == 0x80;
}

// RFC 5952: lower-case hex without leading zeros, the longest run of two or more zero groups (the
// first on a tie) as "::", and the IPv4-mapped form with its dotted tail.
std::string IpAddress::text() const {
  if (family == Family::V4) return dotted(octets[0], octets[1], octets[2], octets[3]);
  if (is_ipv4_mapped()) return "::ffff:" + dotted(octets[12], octets[13], octets[14], octets[15]);
  std::array<std::uint16_t, 8> groups{};
  for (std::size_t i = 0; i < 8; ++i) {
    groups[i] = static_cast<std::uint16_t>(octets[2 * i] << 8 | octets[2 * i + 1]);
  }
  return serialize_ipv6(groups);
}

}  // namespace zarvi::base
