/*
 * Checks which IP addresses count as public network space, mainly by probing both sides of the
 * edges of reserved blocks. The IPv4 table is used twice: each row is judged as written, then
 * `embed` places it inside several IPv6 forms that must receive the same verdict. A second table
 * covers native IPv6 blocks, hand-written carrying forms and addresses that just miss a carrying
 * prefix. A new IPv4 row therefore also tests the embedded forms without further work.
 */
#include "web_access/public_address.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ip_address.h"

namespace zarvi::web_access {
namespace {

// Parses and judges in one step. Text that does not parse gives false, which could pass for a
// correct refusal, so the expectation above the return records the failure on its own.
bool is_public(const std::string& text) {
  const auto address = base::IpAddress::parse(text);
  EXPECT_TRUE(address) << text;
  return address && is_public_address(*address);
}

// An IPv6 prefix that carries an IPv4 address at `offset`.
struct Embedding {
  const char* name;
  // Octets left out of the initialiser are zero. The four at `offset` are overwritten, so what is
  // written there does not matter.
  std::array<std::uint8_t, 16> prefix;
  // At most 12, so that the four IPv4 octets still fit into the sixteen.
  std::size_t offset;
};

constexpr Embedding kEmbeddings[] = {
    {"IPv4-mapped", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 12},
    {"IPv4-compatible", {}, 12},
    {"NAT64", {0x00, 0x64, 0xFF, 0x9B}, 12},
    {"6to4", {0x20, 0x02}, 2},
    // 6to4 with a subnet and an interface id after the carried address.
    {"6to4 host", {0x20, 0x02, 0, 0, 0, 0, 0xAB, 0xCD, 0, 0, 0, 0, 0, 0, 0, 0x01}, 2},
};

base::IpAddress embed(const Embedding& form, const base::IpAddress& ipv4) {
  std::array<std::uint8_t, 16> octets = form.prefix;
  for (std::size_t i = 0; i < 4; ++i) octets[form.offset + i] = ipv4.octets[i];
  return base::IpAddress::v6(octets);
}

// Each reserved range's first and last address and its neighbours just outside, plus the
// addresses the policy names explicitly.
TEST(PublicAddress, JudgesIpv4RangeEdges) {
  struct Case {
    const char* address;
    bool is_public;
  };
  const Case cases[] = {
      {"0.0.0.0", false},         {"0.255.255.255", false},   {"1.0.0.0", true},
      {"9.255.255.255", true},    {"10.0.0.0", false},        {"10.1.2.3", false},
      {"10.255.255.255", false},  {"11.0.0.0", true},         {"126.255.255.255", true},
      {"127.0.0.0", false},       {"127.0.0.1", false},       {"127.255.255.255", false},
      {"128.0.0.0", true},        {"100.63.255.255", true},   {"100.64.0.0", false},
      {"100.64.0.1", false},      {"100.127.255.255", false}, {"100.128.0.0", true},
      {"169.253.0.1", true},      {"169.253.255.255", true},  {"169.254.0.0", false},
      {"169.254.169.254", false}, {"169.254.255.255", false}, {"169.255.0.0", true},
      {"172.15.255.255", true},   {"172.16.0.0", false},      {"172.16.0.1", false},
      {"172.31.255.255", false},  {"172.32.0.0", true},       {"191.255.255.255", true},
      {"192.0.0.0", false},       {"192.0.0.9", false},       {"192.0.0.255", false},
      {"192.0.1.0", true},        {"192.0.1.1", true},        {"192.0.1.255", true},
      {"192.0.2.0", false},       {"192.0.2.1", false},       {"192.0.2.255", false},
      {"192.0.3.0", true},        {"192.167.255.255", true},  {"192.168.0.0", false},
      {"192.168.1.1", false},     {"192.168.255.255", false}, {"192.169.0.0", true},
      {"198.17.255.255", true},   {"198.18.0.0", false},      {"198.18.0.1", false},
      {"198.19.255.255", false},  {"198.20.0.0", true},       {"198.51.99.255", true},
      {"198.51.100.0", false},    {"198.51.100.7", false},    {"198.51.100.255", false},
      {"198.51.101.0", true},     {"198.51.101.1", true},     {"203.0.112.255", true},
      {"203.0.113.0", false},     {"203.0.113.9", false},     {"203.0.113.255", false},
      {"203.0.114.0", true},      {"203.0.114.1", true},      {"223.255.255.255", true},
      {"224.0.0.0", false},       {"224.0.0.1", false},       {"240.0.0.1", false},
      {"255.255.255.255", false}, {"8.8.8.8", true},          {"1.1.1.1", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_public(c.address), c.is_public) << c.address;
    const auto ipv4 = base::IpAddress::parse(c.address);
    // Guards the dereference below.
    ASSERT_TRUE(ipv4);
    // Every IPv6 form that carries the IPv4 address is judged by the IPv4 table alone. The
    // IPv4-compatible forms of 0.0.0.0 and 0.0.0.1 are :: and ::1, which are not public either.
    for (const Embedding& form : kEmbeddings) {
      // Takes the row through the five forms, so one IPv4 row leads to six verdicts.
      const base::IpAddress carried = embed(form, *ipv4);
      EXPECT_EQ(is_public_address(carried), c.is_public) << form.name << " " << carried.text();
    }
  }
}

TEST(PublicAddress, JudgesIpv6RangeEdges) {
  struct Case {
    const char* address;
    bool is_public;
  };
  const Case cases[] = {
      {"::", false},
      {"::1", false},
      {"::2", false},  // ::0.0.0.2, in 0.0.0.0/8
      {"::1:0:0", true},
      {"::1:0:0:0", true},
      {"fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
      {"fc00::", false},
      {"fd00::1", false},
      {"fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
      {"fe00::", true},
      {"fe7f:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
      {"fe80::", false},
      {"fe80::1", false},
      {"fec0::1", false},
      {"feff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
      {"ff00::", false},
      {"ff02::1", false},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false},
      {"ff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
      {"100::", false},
      {"100::1", false},
      {"100::ffff:ffff:ffff:ffff", false},
      {"100:0:0:1::", true},
      {"2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", true},
      {"2001:db8::", false},
      {"2001:db8::1", false},
      {"2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", false},
      {"2001:db9::", true},
      {"2606:4700::1111", true},
      // IPv6 forms that carry an IPv4 address are judged by it.
      {"::7f00:1", false},
      {"::127.0.0.1", false},
      {"::10.0.0.1", false},
      {"::8.8.8.8", true},
      {"64:ff9b::a00:1", false},
      {"64:ff9b::a00:5", false},
      {"64:ff9b::808:808", true},
      {"2002:a00:1::1", false},
      {"2002:c0a8:101::", false},
      {"2002:808:808::1", true},
      {"2002:808:808:ffff:ffff:ffff:ffff:ffff", true},
      {"2001::a00:1", true},  // Teredo is judged as IPv6
      {"::ffff:7f00:1", false},
      {"::ffff:808:808", true},
      // Just outside the carrying prefixes: plain IPv6 addresses.
      {"::fffe:7f00:1", true},
      {"0:0:0:0:1:ffff:7f00:1", true},
      {"64:ff9b:0:0:0:1:a00:1", true},
      {"64:ff9a:ffff:ffff:ffff:ffff:ffff:ffff", true},
      {"64:ff9b:0:ffff:ffff:ffff:ffff:ffff", true},
      {"2001:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
      {"2003::a00:1", true},
      // The local-use NAT64 prefix: the IPv4 address sits where the network's prefix puts it.
      {"64:ff9b:1::", false},
      {"64:ff9b:1::808:808", false},
      {"64:ff9b:1:808:8:800::", false},
      {"64:ff9b:1:ffff:ffff:ffff:ffff:ffff", false},
      {"64:ff9b:2::", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_public(c.address), c.is_public) << c.address;
}

}  // namespace
}  // namespace zarvi::web_access
