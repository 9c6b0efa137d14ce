// The key of record data: equal exactly when the data compare equal, as DNS compares them.
#include <gtest/gtest.h>

#include "nearby/mdns/record_data_key.h"

namespace zarvi::nearby::mdns {
namespace {

DnsName name(std::string_view text) { return DnsName::from_text(text).value(); }

// The table holds no expected results. The comparison operator of the data is the reference, and
// the key has to agree with it in both directions.
TEST(RecordDataKey, MatchesExactlyWhenTheDataCompareEqual) {
  struct Case {
    const char* what;
    RecordData a;
    RecordData b;
  };
  base::IpAddress link_local = *base::IpAddress::parse("fe80::1");
  // The address bytes stay the same and only the scope differs, so a key made from the bytes alone
  // would merge two different neighbours.
  base::IpAddress on_link_2 = link_local;
  on_link_2.scope_id = 2;
  base::IpAddress on_link_3 = link_local;
  on_link_3.scope_id = 3;
  const Case cases[] = {
      {"a link-local address on two links", AddressData{on_link_2}, AddressData{on_link_3}},
      {"a link-local address on one link", AddressData{on_link_2}, AddressData{on_link_2}},
      {"names in another case", PtrData{name("Peer._zarvi._tcp.local.")}, PtrData{name("peer._ZARVI._tcp.local.")}},
      {"a dot inside a label", PtrData{name("a\\.b.local.")}, PtrData{name("a.b.local.")}},
      {"TXT strings that run together", TxtData{{"ab", "c"}}, TxtData{{"a", "bc"}}},
      {"TXT values in another case", TxtData{{"n=Ana"}}, TxtData{{"n=ana"}}},
      {"an SRV port", SrvData{.port = 1, .target = name("h.local.")}, SrvData{.port = 2, .target = name("h.local.")}},
      {"an SRV target in another case", SrvData{.port = 1, .target = name("H.local.")},
       SrvData{.port = 1, .target = name("h.local.")}},
      {"IPv4 against its mapped IPv6", AddressData{base::IpAddress::v4(10, 0, 0, 1)},
       AddressData{*base::IpAddress::parse("::ffff:10.0.0.1")}},
      {"empty data of two kinds", OtherData{}, TxtData{}},
      {"raw bytes", OtherData{"\x01\x02"}, OtherData{"\x01\x03"}},
      {"NSEC type lists", NsecData{.next = name("h.local."), .types = {1, 28}},
       NsecData{.next = name("h.local."), .types = {1}}},
  };
  for (const Case& c : cases) {
    // A key that is too coarse fails as surely as one that is too fine. Joined without boundaries,
    // the strings "ab", "c" and "a", "bc" would both give "abc" and match, while the lists differ;
    // names that differ only in case must not produce two keys.
    EXPECT_EQ(record_data_key(c.a) == record_data_key(c.b), c.a == c.b) << c.what;
  }
}

}  // namespace
}  // namespace zarvi::nearby::mdns
