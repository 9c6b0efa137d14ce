/*
 * Checks how IpAddress reads text, writes it back in one canonical form and classifies addresses.
 * Parsing takes strict dotted IPv4 and the IPv6 spellings, and refuses shorthand, brackets, scope
 * suffixes and surrounding bytes. An IPv4-mapped address stays an IPv6 value, yet counts as
 * loopback when the address inside it does.
 */
#include "base/ip_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zarvi::base {
namespace {

TEST(IpAddress, ReadsPlainTextFormsAndWritesTheCanonicalOne) {
  struct Case {
    std::string text;
    std::optional<std::string> canonical;  // absent: not an address
  };
  const Case cases[] = {
      {"0.0.0.0", "0.0.0.0"},
      {"8.8.8.8", "8.8.8.8"},
      {"255.255.255.255", "255.255.255.255"},
      {"::", "::"},
      {"::1", "::1"},
      {"0:0:0:0:0:0:0:0", "::"},
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
      {"2001:0db8:0000:0000:0001:0000:0000:0001", "2001:db8::1:0:0:1"},  // first of two equal runs
      {"2001:db8:0:0:1:0:0:0", "2001:db8:0:0:1::"},                       // the longer run
      {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},                             // one zero group stays
      {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
      {"fe80::1", "fe80::1"},
      {"::ffff:1.2.3.4", "::ffff:1.2.3.4"},
      {"::ffff:0102:0304", "::ffff:1.2.3.4"},
      {"::1.2.3.4", "::102:304"},  // only the mapped form keeps a dotted tail
      {"64:ff9b::10.0.0.1", "64:ff9b::a00:1"},
      {"0000:0000:0000:0000:0000:ffff:255.255.255.255", "::ffff:255.255.255.255"},
      // Not addresses.
      {"", std::nullopt},
      {"01.2.3.4", std::nullopt},
      {"1.2.3.04", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"256.1.1.1", std::nullopt},
      {"0x7f.0.0.1", std::nullopt},
      {"127.1", std::nullopt},
      {"2130706433", std::nullopt},
      {" 1.2.3.4", std::nullopt},
      {"1.2.3.4 ", std::nullopt},
      {"1.2.3.4.", std::nullopt},
      {std::string("1.2.3.4\0", 8), std::nullopt},
      {std::string("::1\0junk", 8), std::nullopt},
      {"[::1]", std::nullopt},
      {"fe80::1%eth0", std::nullopt},
      {":::", std::nullopt},
      {"1::2::3", std::nullopt},
      {"12345::", std::nullopt},
      {"1:2:3:4:5:6:7:8:9", std::nullopt},
      {"1:2:3:4:5:6:7", std::nullopt},
      {"::ffff:01.2.3.4", std::nullopt},
      {"::1.2.3", std::nullopt},
      {"1.2.3.4::", std::nullopt},
      {"g::", std::nullopt},
      {"example.com", std::nullopt},
      {std::string(100, '1'), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto address = IpAddress::parse(c.text);
    ASSERT_EQ(address.has_value(), c.canonical.has_value()) << "<" << c.text << ">";
    if (!address) continue;
    EXPECT_EQ(address->text(), *c.canonical) << c.text;
    // The canonical text must parse back to an equal address.
    EXPECT_EQ(IpAddress::parse(address->text()), address) << c.text;
  }
}

TEST(IpAddress, KeepsFamilyAndOctets) {
  EXPECT_EQ(IpAddress::parse("1.2.3.4"), IpAddress::v4(1, 2, 3, 4));
  const auto mapped = IpAddress::parse("::ffff:1.2.3.4");
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->family, IpAddress::Family::V6);
  EXPECT_EQ(*mapped, IpAddress::v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1, 2, 3, 4}));
  // The family is part of equality, so a check against an IPv4 address does not match its mapped
  // form.
  EXPECT_NE(*mapped, IpAddress::v4(1, 2, 3, 4));
  EXPECT_TRUE(mapped->is_ipv4_mapped());
  EXPECT_FALSE(IpAddress::parse("::1.2.3.4")->is_ipv4_mapped());
  // The ffff group is in the right place here, but the 1 before it breaks the zero prefix that a
  // mapped address needs.
  EXPECT_FALSE(IpAddress::parse("0:0:0:0:1:ffff:102:304")->is_ipv4_mapped());
  EXPECT_FALSE(IpAddress::v4(0, 0, 0, 0).is_ipv4_mapped());
}

TEST(IpAddress, KnowsLoopbackInEveryForm) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true},       {"127.255.3.4", true},        {"::1", true},
      {"::ffff:127.0.0.1", true}, {"::ffff:127.9.9.9", true},  {"126.255.255.255", false},
      {"128.0.0.1", false},      {"10.0.0.1", false},          {"::", false},
      {"::2", false},            {"1::1", false},              {"::ffff:10.0.0.1", false},
      {"::127.0.0.1", false},    {"fe80::1", false},
  };
  for (const auto& [text, loopback] : cases) EXPECT_EQ(IpAddress::parse(text)->is_loopback(), loopback) << text;
}

TEST(IpAddress, KnowsIpv6LinkLocalAndKeepsItsScopeOutOfTheText) {
  // Link-local is fe80::/10, so the first group runs from fe80 to febf, with fe7f and fec0 just
  // outside. The IPv4 range 169.254 does not count, plain or mapped.
  const std::pair<const char*, bool> cases[] = {
      {"fe80::1", true},  {"febf:ffff::1", true}, {"fec0::1", false},        {"fe7f::1", false},
      {"fd00::1", false}, {"::1", false},         {"169.254.1.1", false},    {"::ffff:169.254.1.1", false},
  };
  for (const auto& [text, link_local] : cases) {
    EXPECT_EQ(IpAddress::parse(text)->is_ipv6_link_local(), link_local) << text;
  }
  IpAddress scoped = *IpAddress::parse("fe80::1");
  scoped.scope_id = 3;
  EXPECT_EQ(scoped.text(), "fe80::1");
  // The scope takes part in equality but not in the text, so two unequal addresses can print
  // alike, and a trip through text loses the scope.
  EXPECT_NE(scoped, *IpAddress::parse("fe80::1"));
}

}  // namespace
}  // namespace zarvi::base
