// What the network can make the browser do: one engine on a simulated link, fed responses from hosts
// of the link, on a virtual clock. Floods from one sender, services that never resolve, adverts
// that name a loopback address, and the work one response costs.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "nearby/mdns/dns_message_reader.h"
#include "nearby/mdns/dns_message_writer.h"
#include "nearby/mdns/mdns_engine.h"

namespace zarvi::nearby::mdns {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

base::IpAddress ip(std::string_view text) { return *base::IpAddress::parse(text); }
DnsName name(std::string_view text) { return DnsName::from_text(text).value(); }

const DnsName kType = name("_zarvi._tcp.local.");
constexpr unsigned kLink = 7;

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

// One host, 10.77.0.2 on interface 7, browsing; responses come from anywhere on 10.77.0.0/24.
struct Browsing {
  MdnsEngine engine{{{.name = "veth7", .index = kLink, .ipv4 = {{.address = ip("10.77.0.2"), .prefix_length = 24}},
                      .ipv6 = {{.address = ip("fd77::2"), .prefix_length = 64}}}},
                    {.ipv4 = true, .ipv6 = false}};
  MdnsClock::time_point now = MdnsClock::time_point{} + std::chrono::hours(1);
  std::shared_ptr<BrowseEvents> events = engine.browse("_zarvi._tcp.local.", now).value();

  void respond(std::string_view source, std::vector<DnsRecord> records) {
    const DnsMessage message{.flags = kFlagResponse | kFlagAuthoritative, .answers = std::move(records)};
    engine.handle({.interface_index = kLink, .source = ip(source), .source_port = kMdnsPort,
                   .bytes = write_dns_message(message).value()},
                  now);
  }
  // Every query sent from now until `end`, one step every 250 ms.
  std::vector<DnsMessage> run_until(MdnsClock::time_point end) {
    std::vector<DnsMessage> sent;
    for (; now < end; now += milliseconds(250)) {
      for (const auto& packet : engine.take_due(now)) sent.push_back(read_dns_message(packet.bytes).value());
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

TEST(MdnsBrowser, ALoopbackAddressIsTakenOnlyFromThisMachine) {
  struct Case {
    const char* what;
    const char* source;
    std::vector<base::IpAddress> named;
    std::vector<base::IpAddress> kept;  // empty: no resolved event
  };
  const Case cases[] = {
      {"127.0.0.1 from another host", "10.77.0.9", {ip("127.0.0.1")}, {}},
      {"127.8.9.10 from another host", "10.77.0.9", {ip("127.8.9.10")}, {}},
      {"::1 from another host", "10.77.0.9", {ip("::1")}, {}},
      {"mapped 127.0.0.1 from another host", "10.77.0.9", {ip("::ffff:127.0.0.1")}, {}},
      {"loopback beside the host's own", "10.77.0.9", {ip("127.0.0.1"), ip("10.77.0.9"), ip("::1")}, {ip("10.77.0.9")}},
      {"from a loopback source", "127.0.0.1", {ip("127.0.0.1"), ip("::1")}, {ip("127.0.0.1"), ip("::1")}},
      {"from this host's own address", "10.77.0.2", {ip("127.0.0.1")}, {ip("127.0.0.1")}},
      {"a private address from another host", "10.77.0.9", {ip("10.77.0.99")}, {ip("10.77.0.99")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Browsing host;
    host.respond(c.source, advert("peer", c.named));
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

}  // namespace
}  // namespace zarvi::nearby::mdns
