// Host parsing of the URL Standard: IPv6 literals, opaque hosts of non-special schemes, and
// domains (to ASCII through UTS #46, then read as IPv4 when they end in a number). The result is
// the host's serialisation, which is all the URL record keeps.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::base {

enum class HostKind { Special, Opaque };

// `input` is UTF-8 without tabs or newlines.
[[nodiscard]] Result<std::string> parse_url_host(std::string_view input, HostKind kind);

[[nodiscard]] Result<std::uint32_t> parse_ipv4(std::string_view input);
[[nodiscard]] Result<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input);

[[nodiscard]] std::string serialize_ipv4(std::uint32_t address);
// Without brackets; the longest run of two or more zero pieces (the first on a tie) becomes "::".
[[nodiscard]] std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address);

// Whether a domain's last label reads as an IPv4 number, so the whole must parse as IPv4.
[[nodiscard]] bool ends_in_a_number(std::string_view domain);

}  // namespace zarvi::base
