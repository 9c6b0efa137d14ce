// What the network can make the browser do: one engine on a simulated link, fed responses from hosts
// of the link, on a virtual clock. Floods from one sender, services that never resolve, adverts
// that name a loopback or link-local address, and the work one response costs, also with an
// address farm in the cache.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nearby/mdns/dns_message_reader.h"
#include "nearby/mdns/dns_message_writer.h"
#include "nearby/mdns/mdns_engine.h"
#include "unit/nearby/mdns/address_farm.h"

namespace zarvi::nearby::mdns {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

base::IpAddress ip(std::string_view text) { return *base::IpAddress::parse(text); }
DnsName name(std::string_view text) { return DnsName::from_text(text).value(); }

const DnsName kType = name("_zarvi._tcp.local.");
constexpr unsigned kLoopback = 1;
constexpr unsigned kLink = 7;
constexpr unsigned kOtherLink = 8;

std::vector<BrowseEvent> drain(BrowseEvents& events) {
  std::vector<BrowseEvent> out;
  while (auto event = events.next_for(milliseconds(0))) out.push_back(*event);
  return out;
}

std::vector<std::string> resolved_names(const std::vector<BrowseEvent>& events) {
  std::vector<std::string> names;
  for (const auto& event : events) {
    if (const auto* resolved = std::get_if<ResolvedService>(&event)) names.push_back(resolved->full_name);
  }
  return names;
}

DnsRecord ptr(const DnsName& full) {
  return {.name = kType, .type = record_type::kPtr, .ttl = 4500, .data = PtrData{full}};
}

// The four records of a complete advert: PTR, SRV, TXT and one address record per address.
std::vector<DnsRecord> advert(const std::string& instance, const std::vector<base::IpAddress>& addresses) {
  const DnsName full = name(instance + "._zarvi._tcp.local.");
  const DnsName host = name(instance + ".local.");
  std::vector<DnsRecord> records{
      ptr(full),
      {.name = full, .type = record_type::kSrv, .cache_flush = true, .ttl = 120, .data = SrvData{.port = 9, .target = host}},
      {.name = full, .type = record_type::kTxt, .cache_flush = true, .ttl = 4500, .data = txt_data({{"n", instance}})}};
  for (const auto& address : addresses) {
    records.push_back({.name = host,
                       .type = address.family == base::IpAddress::Family::V4 ? record_type::kA : record_type::kAaaa,
                       .cache_flush = true, .ttl = 120, .data = AddressData{address}});
  }
  return records;
}

// One host, 10.77.0.2 on interface 7, browsing; responses come from anywhere on 10.77.0.0/24. It
// also has a second link (8) and the loopback interface (1).
struct Browsing {
  MdnsEngine engine{{{.name = "lo", .index = kLoopback, .ipv4 = {{.address = ip("127.0.0.1"), .prefix_length = 8}},
                      .ipv6 = {{.address = ip("::1"), .prefix_length = 128}}, .loopback = true},
                     {.name = "veth7", .index = kLink, .ipv4 = {{.address = ip("10.77.0.2"), .prefix_length = 24}},
                      .ipv6 = {{.address = ip("fd77::2"), .prefix_length = 64}}},
                     {.name = "veth8", .index = kOtherLink, .ipv4 = {{.address = ip("10.88.0.2"), .prefix_length = 24}},
                      .ipv6 = {}}},
                    {.ipv4 = true, .ipv6 = false}};
  MdnsClock::time_point now = MdnsClock::time_point{} + std::chrono::hours(1);
  std::shared_ptr<BrowseEvents> events = engine.browse("_zarvi._tcp.local.", now).value();

  void respond(std::string_view source, std::vector<DnsRecord> records, unsigned interface = kLink) {
    respond(ip(source), std::move(records), interface);
  }
  void respond(const base::IpAddress& source, std::vector<DnsRecord> records, unsigned interface = kLink) {
    const DnsMessage message{.flags = kFlagResponse | kFlagAuthoritative, .answers = std::move(records)};
    engine.handle({.interface_index = interface, .source = source, .source_port = kMdnsPort,
                   .bytes = write_dns_message(message).value()},
                  now);
  }
  void receive(const farm::Packet& packet) {
    engine.handle({.interface_index = kLink, .source = packet.source, .source_port = kMdnsPort, .bytes = packet.bytes},
                  now);
  }
  // Every query sent on interface 7 from now until `end`, one step every 250 ms.
  std::vector<DnsMessage> run_until(MdnsClock::time_point end) {
    std::vector<DnsMessage> sent;
    for (; now < end; now += milliseconds(250)) {
      for (const auto& packet : engine.take_due(now)) {
        if (packet.interface_index == kLink) sent.push_back(read_dns_message(packet.bytes).value());
      }
    }
    return sent;
  }
};

// The names the queries ask SRV, TXT or address records of, counted once per query.
std::multiset<std::string> asked_about(const std::vector<DnsMessage>& queries) {
  std::multiset<std::string> asked;
  for (const auto& query : queries) {
    for (const auto& question : query.questions) {
      if (question.type != record_type::kPtr) asked.insert(question.name.key());
    }
  }
  return asked;
}

TEST(MdnsBrowser, OneSenderIsFollowedForAtMost32Services) {
  Browsing host;
  // 600 services that never resolve, in three responses.
  for (int packet = 0; packet < 3; ++packet) {
    std::vector<DnsRecord> records;
    for (int i = 0; i < 200; ++i) {
      records.push_back(ptr(name("fake" + std::to_string(packet * 200 + i) + "._zarvi._tcp.local.")));
    }
    host.respond("10.77.0.66", std::move(records));
  }
  std::set<std::string> asked_names;
  for (const auto& asked : asked_about(host.run_until(host.now + seconds(1)))) asked_names.insert(asked);
  EXPECT_EQ(asked_names.size(), 32u);

  host.respond("10.77.0.9", advert("real", {ip("10.77.0.9")}));
  EXPECT_EQ(resolved_names(drain(*host.events)), std::vector<std::string>{"real._zarvi._tcp.local."});
}

TEST(MdnsBrowser, AServiceThatDoesNotResolveIsAskedThriceAndLetGoAfterTenSeconds) {
  Browsing host;
  const auto start = host.now;
  const DnsName full = name("ghost._zarvi._tcp.local.");
  host.respond("10.77.0.9", {ptr(full)});
  const std::vector<DnsMessage> sent = host.run_until(start + seconds(20));

  EXPECT_EQ(asked_about(sent).count(full.key()), 6u);  // SRV and TXT, three times
  // The browse's own PTR queries go on; from the deadline on they no longer list the service as known.
  std::size_t ptr_queries = 0;
  std::size_t listing_it = 0;
  for (const auto& query : sent) {
    if (query.questions.empty() || query.questions[0].type != record_type::kPtr) continue;
    ++ptr_queries;
    for (const auto& known : query.answers) listing_it += std::get<PtrData>(known.data).target == full ? 1 : 0;
  }
  EXPECT_EQ(ptr_queries, 5u);  // at 0, 1, 3, 7 and 15 s
  EXPECT_EQ(listing_it, 4u);   // at 0, 1, 3 and 7 s

  // Its other records alone do not bring it back; a fresh announcement does.
  auto records = advert("ghost", {ip("10.77.0.9")});
  host.respond("10.77.0.9", {records.begin() + 1, records.end()});
  EXPECT_TRUE(drain(*host.events).empty());
  host.respond("10.77.0.9", {records[0]});
  EXPECT_EQ(resolved_names(drain(*host.events)), std::vector<std::string>{"ghost._zarvi._tcp.local."});
  EXPECT_TRUE(asked_about(host.run_until(host.now + seconds(30))).empty());
}

TEST(MdnsBrowser, QuestionsStopAfterTheThirdUnansweredOneAndResumeOnAnAnswer) {
  Browsing host;
  const DnsName full = name("slow._zarvi._tcp.local.");
  auto records = advert("slow", {ip("10.77.0.9")});
  // PTR, SRV and TXT: only the address is missing, and it was resolved once.
  host.respond("10.77.0.9", records);
  ASSERT_EQ(drain(*host.events).size(), 1u);
  // Its address goes; the service stays followed and asks for the address.
  DnsRecord goodbye = records[3];
  goodbye.ttl = 0;
  host.respond("10.77.0.9", {goodbye});
  const auto asked = asked_about(host.run_until(host.now + seconds(60)));
  EXPECT_EQ(asked.count(name("slow.local.").key()), 6u);  // A and AAAA, three times

  // An answer for it makes it ask again when something is missing.
  host.respond("10.77.0.9", {records[1]});
  host.respond("10.77.0.9", {records[2]});
  EXPECT_EQ(asked_about(host.run_until(host.now + seconds(60))).count(name("slow.local.").key()), 6u);
}

TEST(MdnsBrowser, AResponseResolvesOnlyTheServicesItCarries) {
  Browsing host;
  for (int i = 0; i < 200; ++i) {
    const std::string source = "10.77.0." + std::to_string(10 + i / 25);
    host.respond(source, advert("peer" + std::to_string(i), {ip(source)}));
  }
  ASSERT_EQ(drain(*host.events).size(), 200u);

  const std::uint64_t before = host.engine.browser().resolutions();
  auto records = advert("peer7", {ip("10.77.0.10")});
  records[2].data = txt_data({{"n", "renamed"}});
  host.now += seconds(2);
  host.respond("10.77.0.10", {records[2]});
  EXPECT_EQ(host.engine.browser().resolutions() - before, 1u);
  EXPECT_EQ(resolved_names(drain(*host.events)), std::vector<std::string>{"peer7._zarvi._tcp.local."});
}

// Whether an advert comes from this machine is told by the interface it arrived on: a host on the
// link can send from any address, this machine's own (its link-local IPv6 address) included.
TEST(MdnsBrowser, ALoopbackAddressIsTakenOnlyFromTheLoopbackInterface) {
  struct Case {
    const char* what;
    unsigned interface;
    const char* source;
    std::vector<base::IpAddress> named;
    std::vector<base::IpAddress> kept;  // empty: no resolved event
  };
  const Case cases[] = {
      {"127.0.0.1 from another host", kLink, "10.77.0.9", {ip("127.0.0.1")}, {}},
      {"127.8.9.10 from another host", kLink, "10.77.0.9", {ip("127.8.9.10")}, {}},
      {"::1 from another host", kLink, "10.77.0.9", {ip("::1")}, {}},
      {"mapped 127.0.0.1 from another host", kLink, "10.77.0.9", {ip("::ffff:127.0.0.1")}, {}},
      {"loopback beside the host's own", kLink, "10.77.0.9", {ip("127.0.0.1"), ip("10.77.0.9"), ip("::1")}, {ip("10.77.0.9")}},
      {"over the link from this host's own address", kLink, "10.77.0.2", {ip("127.0.0.1"), ip("::1")}, {}},
      {"over the link from this host's own link-local address", kLink, "fe80::2", {ip("127.0.0.1"), ip("::1")}, {}},
      {"over the link from a loopback source", kLink, "127.0.0.1", {ip("127.0.0.1"), ip("::1")}, {}},
      {"on the loopback interface", kLoopback, "127.0.0.1", {ip("127.0.0.1"), ip("::1")}, {ip("127.0.0.1"), ip("::1")}},
      {"on the loopback interface, from ::1", kLoopback, "::1", {ip("::ffff:127.0.0.1")}, {ip("::ffff:127.0.0.1")}},
      {"a private address from another host", kLink, "10.77.0.9", {ip("10.77.0.99")}, {ip("10.77.0.99")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Browsing host;
    host.respond(c.source, advert("peer", c.named), c.interface);
    const auto seen = drain(*host.events);
    if (c.kept.empty()) {
      EXPECT_TRUE(seen.empty());
      continue;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<ResolvedService>(seen[0]).addresses, c.kept);
    EXPECT_EQ(std::get<ResolvedService>(seen[0]).source, ip(c.source));
  }
}

TEST(MdnsBrowser, ALinkLocalAddressKeepsTheInterfaceItArrivedOn) {
  const auto scoped = [](const char* text, std::uint32_t scope) {
    base::IpAddress address = ip(text);
    address.scope_id = scope;
    return address;
  };
  struct Case {
    const char* what;
    unsigned interface;
    std::vector<base::IpAddress> named;
    std::vector<base::IpAddress> resolved;
  };
  const Case cases[] = {
      {"alone", kLink, {ip("fe80::9")}, {scoped("fe80::9", kLink)}},
      {"on the other link", kOtherLink, {ip("fe80::9")}, {scoped("fe80::9", kOtherLink)}},
      {"after an IPv4 address, which comes first", kLink, {ip("fe80::9"), ip("10.77.0.9")},
       {ip("10.77.0.9"), scoped("fe80::9", kLink)}},
      {"beside other IPv6 addresses, which have no scope", kLink, {ip("fd77::9"), ip("fe80::9"), ip("2001:db8::9")},
       {ip("fd77::9"), scoped("fe80::9", kLink), ip("2001:db8::9")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Browsing host;
    host.respond("fe80::9", advert("peer", c.named), c.interface);
    const auto seen = drain(*host.events);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<ResolvedService>(seen[0]).addresses, c.resolved);
  }
}

// The last addresses each followed service was reported with, by full name.
std::map<std::string, std::vector<base::IpAddress>> reported_addresses(BrowseEvents& events) {
  std::map<std::string, std::vector<base::IpAddress>> reported;
  for (const auto& event : drain(events)) {
    if (const auto* resolved = std::get_if<ResolvedService>(&event)) reported[resolved->full_name] = resolved->addresses;
  }
  return reported;
}

// 2,400 addresses of one host name and 512 services on it, then a drip of one-record packets (see
// address_farm.h). Each packet, with the turn of the responder's loop it causes, resolves and reads
// out of the cache no more than its records allow, whatever the farm; and the services still end up
// with the host's addresses as the cache keeps them: the 16 heard from last.
TEST(MdnsBrowser, ADripIntoAnAddressFarmCostsWorkBoundedByItsRecords) {
  Browsing host;
  const auto settle = [&] {
    for (int turn = 0; turn < 64; ++turn) {
      host.now += kQueuedRefreshInterval;
      (void)host.engine.take_due(host.now);
    }
  };
  for (const farm::Packet& packet : farm::setup()) {
    host.receive(packet);
    (void)host.engine.take_due(host.now);
  }
  settle();
  // Heard last: the farm's last 16 addresses.
  std::vector<base::IpAddress> capped;
  for (int i = farm::kAddresses - static_cast<int>(kMaxAddressesPerName); i < farm::kAddresses; ++i) {
    capped.push_back(farm::farm_address(i));
  }
  auto reported = reported_addresses(*host.events);
  ASSERT_EQ(reported.size(), static_cast<std::size_t>(farm::kSenders * farm::kServicesPerSender));
  for (const auto& [full_name, addresses] : reported) ASSERT_EQ(addresses, capped) << full_name;

  const farm::Drip kinds[] = {farm::Drip::RefreshA, farm::Drip::Srv, farm::Drip::NewA};
  std::vector<base::IpAddress> newest;  // of the drip's new addresses, the last ones
  for (int n = 0; n < 60; ++n) {
    const farm::Drip kind = kinds[n % 3];
    const farm::Packet packet = farm::drip(kind, n);
    if (kind == farm::Drip::NewA) newest.push_back(farm::new_address(n));
    host.now += std::chrono::milliseconds(50);
    const std::uint64_t resolutions = host.engine.browser().resolutions();
    const std::uint64_t read = host.engine.browser().address_records_read();
    host.receive(packet);
    (void)host.engine.take_due(host.now);
    SCOPED_TRACE("drip packet " + std::to_string(n));
    EXPECT_LE(host.engine.browser().resolutions() - resolutions, packet.records * kMaxAddressesPerName);
    EXPECT_LE(host.engine.browser().address_records_read() - read, packet.records * kMaxAddressesPerName);
  }
  settle();
  // The farm's last address, heard again with each refresh, and the 15 new ones heard last, in the
  // order learnt.
  std::vector<base::IpAddress> expected{farm::farm_address(farm::kAddresses - 1)};
  expected.insert(expected.end(), newest.end() - static_cast<std::ptrdiff_t>(kMaxAddressesPerName - 1), newest.end());
  reported = reported_addresses(*host.events);
  ASSERT_EQ(reported.size(), static_cast<std::size_t>(farm::kSenders * farm::kServicesPerSender));
  for (const auto& [full_name, addresses] : reported) EXPECT_EQ(addresses, expected) << full_name;
}

}  // namespace
}  // namespace zarvi::nearby::mdns
