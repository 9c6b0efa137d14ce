// The cache of learnt records: lifetimes, goodbyes, cache-flush and its one-second grace, the known
// answers a query lists, and the bound on its size.
#include <gtest/gtest.h>

#include <chrono>

#include "nearby/mdns/record_cache.h"

namespace zarvi::nearby::mdns {
namespace {

using std::chrono::seconds;

// Stored with a trailing dot and in lower case; cached() asks for the same name in another
// spelling.
const DnsName kHost = DnsName::from_text("peer.local.").value();

DnsRecord a_record(std::uint8_t last, std::uint32_t ttl, bool cache_flush = true) {
  return {.name = kHost, .type = record_type::kA, .cache_flush = cache_flush, .ttl = ttl,
          .data = AddressData{base::IpAddress::v4(10, 0, 0, last)}};
}

// Gives the last octets in the order find() returns them. The lookup uses other letter case and no
// final dot, so each check made through here also depends on names comparing without case.
std::vector<std::uint8_t> cached(const RecordCache& cache) {
  std::vector<std::uint8_t> out;
  for (const DnsRecord* record : cache.find(DnsName::from_text("PEER.local").value(), record_type::kA)) {
    out.push_back(std::get<AddressData>(record->data).address.octets[3]);
  }
  return out;
}

TEST(RecordCache, KeepsRecordsForTheirLifetimeAndDropsThemOnAGoodbye) {
  RecordCache cache;
  // Time is handed to the cache as an argument, so the test moves it forward by arithmetic and
  // never sleeps.
  auto t0 = MdnsClock::time_point{} + std::chrono::hours(1);
  cache.apply({a_record(1, 120, false), a_record(2, 10, false)}, t0);
  EXPECT_EQ(cached(cache), (std::vector<std::uint8_t>{1, 2}));
  // Exactly ten seconds after a record with TTL 10 was learnt it is already gone: the end of the
  // lifetime is not part of it.
  cache.expire(t0 + seconds(10));
  EXPECT_EQ(cached(cache), std::vector<std::uint8_t>{1});
  // TTL 0 is the goodbye. It takes effect without a call to expire(), and it matches the cached
  // record by its data although their cache-flush flags differ.
  cache.apply({a_record(1, 0)}, t0 + seconds(11));
  EXPECT_TRUE(cached(cache).empty());
  EXPECT_EQ(cache.size(), 0u);
}

TEST(RecordCache, CacheFlushRetiresOlderDataAfterASecondButKeepsDataOfTheSameMoment) {
  RecordCache cache;
  auto t0 = MdnsClock::time_point{} + std::chrono::hours(1);
  cache.apply({a_record(1, 120)}, t0);
  // Another interface of the same host a moment later: both stay.
  cache.apply({a_record(2, 120)}, t0 + std::chrono::milliseconds(500));
  // A retired record would have ended by t0 + 1.5 s, so finding both at 3 s shows that the flush
  // at 0.5 s spared the address learnt half a second before.
  cache.expire(t0 + seconds(3));
  EXPECT_EQ(cached(cache), (std::vector<std::uint8_t>{1, 2}));
  // Later, new data with cache-flush: what it does not repeat goes within a second.
  cache.apply({a_record(3, 120), a_record(2, 120)}, t0 + seconds(5));
  // Address 1 was five seconds old at the flush, so its end moved to t0 + 6 s, and expire() at
  // that very moment drops it. Address 2 came again in the same response and stays.
  cache.expire(t0 + seconds(6));
  EXPECT_EQ(cached(cache), (std::vector<std::uint8_t>{2, 3}));
}

TEST(RecordCache, ARecordRetiredByACacheFlushStaysWhenItIsAnnouncedAgain) {
  RecordCache cache;
  auto t0 = MdnsClock::time_point{} + std::chrono::hours(1);
  cache.apply({a_record(1, 120)}, t0);
  // Address 1 is five seconds old here, so this flush shortens its life to t0 + 6 s.
  cache.apply({a_record(2, 120)}, t0 + seconds(5));
  // Announced again (without cache-flush) before its second of grace is over: it is live again.
  cache.apply({a_record(1, 120, false)}, t0 + seconds(5) + std::chrono::milliseconds(500));
  // One second past the shortened end, so address 1 can only be here if the new announcement
  // restored its full lifetime.
  cache.expire(t0 + seconds(7));
  EXPECT_EQ(cached(cache), (std::vector<std::uint8_t>{1, 2}));
  // And a later cache-flush retires it again with the rest.
  cache.apply({a_record(3, 120)}, t0 + seconds(10));
  cache.expire(t0 + seconds(11));
  EXPECT_EQ(cached(cache), std::vector<std::uint8_t>{3});
  // Only address 3 is left, learnt at 10 s with 120 s to live: 10 + 120 = 130.
  EXPECT_EQ(cache.next_expiry(), t0 + seconds(130));
}

TEST(RecordCache, KeepsRecordsForAtMostSeventyFiveMinutes) {
  struct Case {
    std::uint32_t ttl;
    std::uint32_t kept;
  };
  // 75 minutes are 4,500 seconds. The rows sit just below, on and just above that cap, with the
  // largest TTL the field can hold at the end.
  const Case cases[] = {{1, 1}, {4499, 4499}, {4500, 4500}, {4501, 4500}, {0xFFFFFFFF, 4500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ttl);
    RecordCache cache;
    auto t0 = MdnsClock::time_point{} + std::chrono::hours(1);
    cache.apply({a_record(1, c.ttl)}, t0);
    // The cap has to show in the expiry time, in the TTL told to others and in the actual removal
    // alike.
    EXPECT_EQ(cache.next_expiry(), t0 + seconds(c.kept));
    auto known = cache.known_answers(kHost, record_type::kA, t0);
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known[0].ttl, c.kept);
    cache.expire(t0 + seconds(c.kept));
    EXPECT_EQ(cache.size(), 0u);
  }
}

TEST(RecordCache, ListsAsKnownAnswersOnlyRecordsWithMoreThanHalfTheirLifeLeft) {
  RecordCache cache;
  auto t0 = MdnsClock::time_point{} + std::chrono::hours(1);
  cache.apply({a_record(1, 100), a_record(2, 40)}, t0);
  // After 30 s the first record has 70 of its 100 seconds left and is listed with that remainder;
  // the second has 10 of 40, less than half, and is left out.
  auto known = cache.known_answers(kHost, record_type::kA, t0 + seconds(30));
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(known[0].ttl, 70u);
  // The record was learnt with cache-flush set; the copy listed as a known answer must not carry
  // it.
  EXPECT_FALSE(known[0].cache_flush);
}

TEST(RecordCache, HoldsABoundedNumberOfRecords) {
  RecordCache cache;
  auto t0 = MdnsClock::time_point{} + std::chrono::hours(1);
  std::vector<DnsRecord> flood;
  // The TTL grows with the index, so h0 ends first and the last one, h4195 with a bound of 4,096,
  // ends last.
  for (std::size_t i = 0; i < kMaxCachedRecords + 100; ++i) {
    flood.push_back({.name = DnsName::from_text("h" + std::to_string(i) + ".local.").value(), .type = record_type::kA,
                     .ttl = static_cast<std::uint32_t>(1000 + i), .data = AddressData{base::IpAddress::v4(10, 0, 0, 1)}});
  }
  cache.apply(flood, t0);
  EXPECT_EQ(cache.size(), kMaxCachedRecords);
  // The records closest to their end made room.
  EXPECT_TRUE(cache.find(DnsName::from_text("h0.local.").value(), record_type::kA).empty());
  EXPECT_EQ(cache.find(DnsName::from_text("h4195.local.").value(), record_type::kA).size(), 1u);
}

TEST(RecordCache, KeepsTheSixteenAddressesOfANameHeardFromLast) {
  RecordCache cache;
  auto t0 = MdnsClock::time_point{} + std::chrono::hours(1);
  std::vector<DnsRecord> twenty;
  // Twenty addresses against room for sixteen: 1 to 4, heard first, make way and 5 to 20 remain.
  for (std::uint8_t last = 1; last <= 20; ++last) twenty.push_back(a_record(last, 120, false));
  cache.apply(twenty, t0);
  std::vector<std::uint8_t> expected;
  for (std::uint8_t last = 5; last <= 20; ++last) expected.push_back(last);
  EXPECT_EQ(cached(cache), expected);
  // Heard again, 5 stays when 21 comes; 6 goes. The order learnt is kept.
  cache.apply({a_record(5, 120, false)}, t0 + seconds(1));
  cache.apply({a_record(21, 120, false)}, t0 + seconds(2));
  // Index 1 holds 6, now the address heard from longest ago. Address 5 keeps its place at the
  // front although it was heard again later.
  expected.erase(expected.begin() + 1);
  expected.push_back(21);
  EXPECT_EQ(cached(cache), expected);
  // Each family and each name is its own set.
  cache.apply({{.name = kHost, .type = record_type::kAaaa, .ttl = 120, .data = AddressData{*base::IpAddress::parse("fd00::1")}},
               {.name = DnsName::from_text("other.local.").value(), .type = record_type::kA, .ttl = 120,
                .data = AddressData{base::IpAddress::v4(10, 0, 0, 1)}}},
              t0 + seconds(3));
  EXPECT_EQ(cached(cache), expected);
  // Sixteen IPv4 addresses of the host, its one IPv6 address and the one address of the other
  // name.
  EXPECT_EQ(cache.size(), 18u);
}

}  // namespace
}  // namespace zarvi::nearby::mdns
