// Service descriptions and DNS names: what build_service accepts and refuses, and the text form of
// names whose labels hold dots.
#include <gtest/gtest.h>

#include <string>

#include "nearby/mdns/browse_events.h"
#include "nearby/mdns/dns_name.h"
#include "nearby/mdns/service_description.h"

namespace zarvi::nearby::mdns {
namespace {

TEST(BuildService, DescribesTheAdvertAndSwitchesOnAutomaticAddresses) {
  // The empty address list is what switches automatic addresses on; the call further down passes
  // one address and gets them switched off.
  auto service = build_service("_zarvi._tcp.local.", "zarvi-abcdefghij", "zarvi-abcdefghij.local.", {}, 4242,
                               {{"v", "1"}, {"n", ""}, {"k", "d"}, {"t", "0"}});
  ASSERT_TRUE(service) << service.error();
  EXPECT_EQ(service->full_name(), "zarvi-abcdefghij._zarvi._tcp.local.");
  EXPECT_TRUE(service->automatic_addresses);
  // A key with an empty value is kept as an entry of its own, and entries stay in the order given.
  EXPECT_EQ(service->txt[1], (TxtEntry{"n", ""}));

  auto explicit_address = build_service("_zarvi._tcp.local.", "x", "x.local.", {*base::IpAddress::parse("10.0.0.1")},
                                        1, {});
  ASSERT_TRUE(explicit_address);
  EXPECT_FALSE(explicit_address->automatic_addresses);
}

TEST(BuildService, RefusesWhatDoesNotFitDns) {
  struct Case {
    const char* what;
    std::string type, instance, host;
    std::vector<TxtEntry> txt;
    const char* error;
  };
  const std::string ok_type = "_zarvi._tcp.local.";
  // Each row breaks one rule and is otherwise acceptable, so the error can only come from that
  // rule. The limits are met from just above: a label of 64 bytes against 63, and a TXT entry of
  // "n", "=" and 254 bytes, which makes 256 against 255.
  const Case cases[] = {
      {"type without protocol", "_zarvi.local.", "a", "a.local.", {}, "is not of the form"},
      {"type not under local", "_zarvi._tcp.example.", "a", "a.local.", {}, "is not of the form"},
      {"type with an empty label", "_zarvi.._tcp.local.", "a", "a.local.", {}, "empty label"},
      {"empty instance", ok_type, "", "a.local.", {}, "empty instance name"},
      {"instance of 64 bytes", ok_type, std::string(64, 'i'), "a.local.", {}, "longer than 63 bytes"},
      {"host not under local", ok_type, "a", "a.example.", {}, "is not under .local."},
      {"host label of 64 bytes", ok_type, "a", std::string(64, 'h') + ".local.", {}, "longer than 63 bytes"},
      {"empty TXT key", ok_type, "a", "a.local.", {{"", "x"}}, "empty TXT key"},
      {"TXT key with =", ok_type, "a", "a.local.", {{"a=b", "x"}}, "holds '='"},
      {"TXT entry of 256 bytes", ok_type, "a", "a.local.", {{"n", std::string(254, 'x')}}, "longer than 255 bytes"},
  };
  for (const Case& c : cases) {
    auto service = build_service(c.type, c.instance, c.host, {}, 1, c.txt);
    ASSERT_FALSE(service) << c.what;
    // Only a fragment of the message is compared, so the rest of its wording can change without
    // touching the table.
    EXPECT_NE(service.error().find(c.error), std::string::npos) << c.what << ": " << service.error();
  }
  // 255 bytes of TXT entry is the most that fits.
  EXPECT_TRUE(build_service(ok_type, "a", "a.local.", {}, 1, {{"n", std::string(253, 'x')}}));
}

TEST(DnsName, KeepsDotsInsideLabelsApartAndComparesWithoutCase) {
  // In the C++ literal the two backslashes are one, so the name holds an escaped dot that belongs
  // to the first label. There is no final dot in the input.
  auto name = DnsName::from_text("My\\.Printer._ipp._tcp.local");
  ASSERT_TRUE(name) << name.error();
  EXPECT_EQ(name->labels(), (std::vector<std::string>{"My.Printer", "_ipp", "_tcp", "local"}));
  // The text form puts the escape back and adds the final dot, so it can be parsed again into the
  // same labels.
  EXPECT_EQ(name->text(), "My\\.Printer._ipp._tcp.local.");
  EXPECT_EQ(*name, DnsName::from_text("my\\.printer._IPP._tcp.LOCAL.").value());
  // Without the escape the same letters split into five labels instead of four, which is another
  // name.
  EXPECT_FALSE(*name == DnsName::from_text("my.printer._ipp._tcp.local.").value());
  // A backslash at the end has nothing to escape, so the text is refused; so is an empty one.
  EXPECT_FALSE(DnsName::from_text("a\\"));
  EXPECT_FALSE(DnsName::from_text(""));
}

TEST(ResolvedService, TxtTextIsTheFirstValueThatIsText) {
  // The byte 0xFF cannot occur in UTF-8, so the value of "bad" is not text.
  ResolvedService service{.full_name = "x", .port = 1, .addresses = {},
                          .txt = {{"n", "Ana"}, {"bad", "\xff"}, {"e", ""}}};
  EXPECT_EQ(service.txt_text("n"), "Ana");
  // A key that is there with an empty value gives an empty string; only a missing key or a value
  // that is not text gives nothing.
  EXPECT_EQ(service.txt_text("e"), "");
  EXPECT_EQ(service.txt_text("bad"), std::nullopt);
  EXPECT_EQ(service.txt_text("absent"), std::nullopt);
}

}  // namespace
}  // namespace zarvi::nearby::mdns
