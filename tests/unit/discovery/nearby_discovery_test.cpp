// Resolved adverts of other devices as the peer table receives them: one table of adverts in and
// entries out, the limit of the table, this device's own advert, and the browse thread's body fed
// from a stream of events.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "discovery/nearby_discovery_name.h"
#include "discovery/nearby_discovery_events.h"
#include "nearby/nearby_test_hook.h"

namespace zarvi::discovery {
namespace {

using nearby::Nearby;
using nearby::NearbyPeer;
using nearby::mdns::ResolvedService;
using nearby::mdns::TxtEntry;
namespace test_hook = nearby::test_hook;
namespace mdns = nearby::mdns;

// The full name is the key of the peer table. Its first label, zarvi-abcdefghij, is what the
// own-advert test below stores as the instance.
const std::string kPeerName = "zarvi-abcdefghij._zarvi._tcp.local.";

// The parse result is dereferenced unchecked, so the text must be a valid address literal.
base::IpAddress ip(const char* text) { return *base::IpAddress::parse(text); }

// The port 40123 is what the expected peers carry as exchange_port. The source is separate from
// the listed addresses and ends up in the peer's advert_source, so a test that means another host
// has to change both.
ResolvedService advert(std::vector<TxtEntry> txt, std::vector<base::IpAddress> addresses = {ip("10.7.0.2")},
                       std::string full_name = kPeerName, std::optional<base::IpAddress> source = ip("10.7.0.2")) {
  return ResolvedService{.full_name = std::move(full_name), .port = 40123, .addresses = std::move(addresses),
                         .txt = std::move(txt), .source = source};
}

// Returns a copy made under the lock, which is released before the caller goes on. The result is a
// snapshot: a test must call this again after each event. The state must not be poisoned; the
// poison test reads it another way.
std::map<std::string, NearbyPeer> peers_of(Nearby& nearby) { return (*nearby.lock())->peers; }

// Takes a string rather than a char so that a character of several UTF-8 bytes can be repeated
// whole.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(NearbyOnResolved, AdvertsBecomePeers) {
  struct Case {
    const char* what;
    ResolvedService service;
    std::optional<NearbyPeer> expected;
  };
  const auto peer = [](std::string name, char kind, const char* address, std::uint16_t transport) {
    return NearbyPeer{.name = std::move(name), .kind = kind, .address = ip(address), .exchange_port = 40123,
                      .transport_port = transport};
  };
  // These are 40 characters in 60 bytes, since é takes two. The expected name keeps 20 + 12 = 32
  // characters in 52 bytes, which shows that the limit counts characters, not bytes.
  const std::string forty = repeat("é", 20) + repeat("x", 20);
  // The rows fix how bad values fall back. A port may have one leading plus and must lie within
  // 65535; anything else gives 0 and the peer still enters. Only "m" and "mobile", in lower case,
  // give kind 'm'. A missing, blank or badly encoded name becomes "Someone". The first listed
  // address is taken whatever its family, and an advert without one is dropped.
  const Case cases[] = {
      {"all four entries", advert({{"v", "1"}, {"n", "Ann"}, {"k", "d"}, {"t", "8080"}}), peer("Ann", 'd', "10.7.0.2", 8080)},
      {"t with a plus", advert({{"n", "Ann"}, {"t", "+8080"}}), peer("Ann", 'd', "10.7.0.2", 8080)},
      {"t at the top", advert({{"n", "Ann"}, {"t", "65535"}}), peer("Ann", 'd', "10.7.0.2", 65535)},
      {"t past the top", advert({{"n", "Ann"}, {"t", "65536"}}), peer("Ann", 'd', "10.7.0.2", 0)},
      {"t far past the top", advert({{"n", "Ann"}, {"t", "99999999999999999999"}}), peer("Ann", 'd', "10.7.0.2", 0)},
      {"t negative", advert({{"n", "Ann"}, {"t", "-1"}}), peer("Ann", 'd', "10.7.0.2", 0)},
      {"t not a number", advert({{"n", "Ann"}, {"t", "8a"}}), peer("Ann", 'd', "10.7.0.2", 0)},
      {"t a lone plus", advert({{"n", "Ann"}, {"t", "+"}}), peer("Ann", 'd', "10.7.0.2", 0)},
      {"t empty", advert({{"n", "Ann"}, {"t", ""}}), peer("Ann", 'd', "10.7.0.2", 0)},
      {"t with a blank", advert({{"n", "Ann"}, {"t", " 80"}}), peer("Ann", 'd', "10.7.0.2", 0)},
      {"no t", advert({{"n", "Ann"}}), peer("Ann", 'd', "10.7.0.2", 0)},
      {"k mobile", advert({{"n", "Ann"}, {"k", "mobile"}}), peer("Ann", 'm', "10.7.0.2", 0)},
      {"k m", advert({{"n", "Ann"}, {"k", "m"}}), peer("Ann", 'm', "10.7.0.2", 0)},
      {"k Mobile", advert({{"n", "Ann"}, {"k", "Mobile"}}), peer("Ann", 'd', "10.7.0.2", 0)},
      {"k other", advert({{"n", "Ann"}, {"k", "x"}}), peer("Ann", 'd', "10.7.0.2", 0)},
      {"k empty", advert({{"n", "Ann"}, {"k", ""}}), peer("Ann", 'd', "10.7.0.2", 0)},
      {"no name", advert({{"t", "1"}}), peer("Someone", 'd', "10.7.0.2", 1)},
      {"name of white space", advert({{"n", " \t\u3000 "}}), peer("Someone", 'd', "10.7.0.2", 0)},
      {"name not UTF-8", advert({{"n", "A\xff"}}), peer("Someone", 'd', "10.7.0.2", 0)},
      {"name trimmed", advert({{"n", "\u00a0 Ann B \u2003"}}), peer("Ann B", 'd', "10.7.0.2", 0)},
      {"name of 40 characters", advert({{"n", forty}}), peer(repeat("é", 20) + repeat("x", 12), 'd', "10.7.0.2", 0)},
      {"first address, IPv4", advert({{"n", "A"}}, {ip("192.168.1.4"), ip("fe80::1")}), peer("A", 'd', "192.168.1.4", 0)},
      {"first address, IPv6", advert({{"n", "A"}}, {ip("fd00::7"), ip("10.1.1.1")}), peer("A", 'd', "fd00::7", 0)},
      {"no address", advert({{"n", "Ann"}, {"t", "8080"}}, {}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh state for each row, as all the adverts share one full name and would otherwise
    // overwrite each other.
    const auto nearby = Nearby::create();
    nearby_on_resolved(*nearby, c.service);
    const auto peers = peers_of(*nearby);
    if (!c.expected) {
      EXPECT_TRUE(peers.empty());
      continue;
    }
    ASSERT_EQ(peers.size(), 1u);
    ASSERT_TRUE(peers.contains(kPeerName));
    // The fields are compared one by one. The advert_source is left out, as the expected peers
    // don't set it.
    const NearbyPeer& got = peers.at(kPeerName);
    EXPECT_EQ(got.name, c.expected->name);
    EXPECT_EQ(got.kind, c.expected->kind);
    EXPECT_EQ(got.address, c.expected->address);
    EXPECT_EQ(got.exchange_port, c.expected->exchange_port);
    EXPECT_EQ(got.transport_port, c.expected->transport_port);
  }
}

// Entries are matched by full name alone, so a second advert with a new name, kind, address and
// port leaves one entry with all of its values replaced.
TEST(NearbyOnResolved, ALaterAdvertReplacesTheEntryAndRemovalsOfUnknownNamesChangeNothing) {
  const auto nearby = Nearby::create();
  nearby_on_resolved(*nearby, advert({{"n", "Ann"}, {"t", "1"}}));
  nearby_on_resolved(*nearby, advert({{"n", "Bea"}, {"k", "m"}, {"t", "2"}}, {ip("10.7.0.9")}));
  auto peers = peers_of(*nearby);
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers.at(kPeerName).name, "Bea");
  EXPECT_EQ(peers.at(kPeerName).kind, 'm');
  EXPECT_EQ(peers.at(kPeerName).address, ip("10.7.0.9"));
  EXPECT_EQ(peers.at(kPeerName).transport_port, 2);

  // The service type is the same in both removals; only the full name decides, so the first leaves
  // the entry and the second takes it out.
  nearby_on_removed(*nearby, {.service_type = "_zarvi._tcp.local.", .full_name = "zarvi-other._zarvi._tcp.local."});
  EXPECT_EQ(peers_of(*nearby).size(), 1u);
  nearby_on_removed(*nearby, {.service_type = "_zarvi._tcp.local.", .full_name = kPeerName});
  EXPECT_TRUE(peers_of(*nearby).empty());
}

TEST(NearbyOnResolved, OwnAdvertNeverEntersWhileAnInstanceIsStored) {
  struct Case {
    std::optional<std::string> instance;
    std::string full_name;
    bool enters;
  };
  // The stored instance has no service suffix, while the advert's full name does. The match is
  // exact: another letter case or a missing final dot makes it a different name, which enters.
  // With no instance stored, nothing is held to be our own.
  const Case cases[] = {
      {"zarvi-abcdefghij", kPeerName, false},
      {"zarvi-abcdefghij", "zarvi-ABCDEFGHIJ._zarvi._tcp.local.", true},
      {"zarvi-abcdefghij", "zarvi-abcdefghij._zarvi._tcp.local", true},
      {"zarvi-other00000", kPeerName, true},
      {std::nullopt, kPeerName, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full_name + " with instance " + c.instance.value_or("(none)"));
    const auto nearby = Nearby::create();
    (*nearby->lock())->instance = c.instance;
    nearby_on_resolved(*nearby, advert({{"n", "Me"}}, {ip("10.7.0.2")}, c.full_name));
    EXPECT_EQ(peers_of(*nearby).contains(c.full_name), c.enters);
  }
}

// Starting at 1000 keeps the digits at four for the numbers used here: 7 gives
// zarvi-1007._zarvi._tcp.local. None of these names equals kPeerName.
std::string numbered_name(int i) { return "zarvi-" + std::to_string(1000 + i) + "._zarvi._tcp.local."; }

// Sixteen adverts from each of eight hosts, 10.7.1.0 to 10.7.1.7.
base::IpAddress host_of(int i) { return base::IpAddress::v4(10, 7, 1, static_cast<std::uint8_t>(i / 16)); }

// Eight hosts with sixteen adverts each make exactly 128, so every host just reaches its own share
// and the table limit is what refuses the next advert. With a single host the share of 16 would
// stop the filling first.
TEST(NearbyOnResolved, TheTableHoldsAtMost128Peers) {
  const auto nearby = Nearby::create();
  for (int i = 0; i < 128; ++i) {
    nearby_on_resolved(*nearby, advert({{"n", "P"}}, {host_of(i)}, numbered_name(i), host_of(i)));
  }
  ASSERT_EQ(peers_of(*nearby).size(), 128u);

  // This host has no entries yet, so only the full table can be the reason for the refusal.
  nearby_on_resolved(*nearby, advert({{"n", "New"}}, {ip("10.7.0.3")}, numbered_name(500), ip("10.7.0.3")));
  EXPECT_FALSE(peers_of(*nearby).contains(numbered_name(500)));
  // A known name is updated even though both the table and this host's share are full, because the
  // update adds no entry.
  nearby_on_resolved(*nearby, advert({{"n", "Known"}}, {host_of(7)}, numbered_name(7), host_of(7)));
  EXPECT_EQ(peers_of(*nearby).at(numbered_name(7)).name, "Known");

  // One removal frees one place, and the same advert that was refused above now enters, bringing
  // the size back to 128.
  nearby_on_removed(*nearby, {.service_type = "_zarvi._tcp.local.", .full_name = numbered_name(0)});
  nearby_on_resolved(*nearby, advert({{"n", "New"}}, {ip("10.7.0.3")}, numbered_name(500), ip("10.7.0.3")));
  const auto peers = peers_of(*nearby);
  EXPECT_EQ(peers.size(), 128u);
  EXPECT_TRUE(peers.contains(numbered_name(500)));
}

// The first sixteen stay and later ones are refused; nothing is evicted to make room. Numbers 0 to
// 15 enter, so 15 is the last accepted and 16 the first turned away.
TEST(NearbyOnResolved, OneSenderHoldsAtMost16Peers) {
  const auto nearby = Nearby::create();
  const auto flooder = ip("10.7.0.66");
  for (int i = 0; i < 40; ++i) nearby_on_resolved(*nearby, advert({{"n", "F"}}, {flooder}, numbered_name(i), flooder));
  auto peers = peers_of(*nearby);
  EXPECT_EQ(peers.size(), 16u);
  EXPECT_TRUE(peers.contains(numbered_name(15)));
  EXPECT_FALSE(peers.contains(numbered_name(16)));

  // Its known adverts are still updated; another host, or an unknown sender, has a share of its own.
  nearby_on_resolved(*nearby, advert({{"n", "Again"}}, {flooder}, numbered_name(3), flooder));
  EXPECT_EQ(peers_of(*nearby).at(numbered_name(3)).name, "Again");
  nearby_on_resolved(*nearby, advert({{"n", "Real"}}, {ip("10.7.0.5")}, kPeerName, ip("10.7.0.5")));
  nearby_on_resolved(*nearby, advert({{"n", "Old"}}, {ip("10.7.0.6")}, numbered_name(900), std::nullopt));
  // The earlier snapshot doesn't hold the two new entries, so it is taken again. A missing source
  // is stored as missing, not replaced by the advert's address.
  peers = peers_of(*nearby);
  EXPECT_EQ(peers.at(kPeerName).advert_source, ip("10.7.0.5"));
  EXPECT_EQ(peers.at(numbered_name(900)).advert_source, std::nullopt);

  // A known advert that moves to a sender whose share is full is not taken over by it.
  nearby_on_resolved(*nearby, advert({{"n", "Moved"}}, {flooder}, kPeerName, flooder));
  EXPECT_EQ(peers_of(*nearby).at(kPeerName).name, "Real");

  // Once one of its entries has gone, the sender may fill the place again.
  nearby_on_removed(*nearby, {.service_type = "_zarvi._tcp.local.", .full_name = numbered_name(0)});
  // Number 30 was among those refused in the first loop. With number 0 gone the sender holds 15,
  // so this one brings it back to 16.
  nearby_on_resolved(*nearby, advert({{"n", "F"}}, {flooder}, numbered_name(30), flooder));
  EXPECT_TRUE(peers_of(*nearby).contains(numbered_name(30)));
}

// Neither handler may throw or write once the state is poisoned. The table is read with
// lock_ignoring_poison because the ordinary lock gives an error then.
TEST(NearbyOnResolved, APoisonedStateDropsTheEvent) {
  const auto nearby = Nearby::create();
  test_hook::poison(*nearby);
  nearby_on_resolved(*nearby, advert({{"n", "Ann"}}));
  nearby_on_removed(*nearby, {.service_type = "_zarvi._tcp.local.", .full_name = kPeerName});
  EXPECT_TRUE(nearby->state().lock_ignoring_poison()->peers.empty());
}

// White space is trimmed at both ends by Unicode rules, not only ASCII, and kept inside the name.
// The limit counts code points: 32 emoji are 128 bytes. A blank name gives an empty string here;
// "Someone" appears only when an advert is resolved.
TEST(NearbyDisplayName, TrimsAndKeeps32Characters) {
  const std::pair<std::string, std::string> cases[] = {
      {"  Ann  ", "Ann"},
      {"\u2028\u3000", ""},
      {repeat("\U0001F600", 40), repeat("\U0001F600", 32)},
      {repeat("a", 32), repeat("a", 32)},
      {"a\u00a0b", "a\u00a0b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(nearby_display_name(in), out) << in;
}

// Browsing is switched on first because the loop would otherwise stop after one event, as the next
// test shows. The unrelated event is skipped without ending the loop, and Ann enters and is
// removed again, so only Bea is left.
TEST(NearbyBrowseLoop, AppliesEventsUntilTheStreamEnds) {
  const auto nearby = Nearby::create();
  (*nearby->lock())->browsing = true;
  mdns::BrowseEvents events;
  events.push(mdns::OtherBrowseEvent{});
  events.push(advert({{"n", "Ann"}}));
  events.push(advert({{"n", "Bea"}}, {ip("10.7.0.5")}, "zarvi-b._zarvi._tcp.local."));
  events.push(mdns::RemovedService{.service_type = "_zarvi._tcp.local.", .full_name = kPeerName});
  // The stream is filled and ended before the loop runs, so the body can be called on this thread.
  // Events queued before the end are still delivered.
  events.end();
  nearby_browse_loop(*nearby, events);
  const auto peers = peers_of(*nearby);
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers.at("zarvi-b._zarvi._tcp.local.").name, "Bea");
}

// The flag is looked at after an event has been applied, not before: Ann enters although browsing
// is off, and Bea stays unread in the stream.
TEST(NearbyBrowseLoop, EndsAtTheFirstEventAfterBrowsingWasSwitchedOff) {
  const auto nearby = Nearby::create();
  mdns::BrowseEvents events;
  events.push(advert({{"n", "Ann"}}));
  events.push(advert({{"n", "Bea"}}, {ip("10.7.0.5")}, "zarvi-b._zarvi._tcp.local."));
  nearby_browse_loop(*nearby, events);  // browsing is off: returns after the first event
  const auto peers = peers_of(*nearby);
  EXPECT_EQ(peers.size(), 1u);
  EXPECT_TRUE(peers.contains(kPeerName));
  EXPECT_FALSE(events.ended());
}

// Browsing was never switched on here, yet the loop goes on past the first event: a state that
// can't be read doesn't count as switched off. Only end() stops it, so that call must come before
// the loop.
TEST(NearbyBrowseLoop, APoisonedStateDoesNotEndTheLoop) {
  const auto nearby = Nearby::create();
  test_hook::poison(*nearby);
  mdns::BrowseEvents events;
  events.push(advert({{"n", "Ann"}}));
  events.push(advert({{"n", "Bea"}}));
  events.end();
  nearby_browse_loop(*nearby, events);  // returns only because the stream ended
  EXPECT_TRUE(events.ended());
}

}  // namespace
}  // namespace zarvi::discovery
