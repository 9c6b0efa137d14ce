// The nearby state on its own: the codes, the nonce memory, the peer lookup, the snapshot and
// the answers, without any socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "nearby/nearby.h"
#include "nearby/nearby_answer.h"
#include "nearby/nearby_random_code.h"
#include "nearby/nearby_snapshot.h"
#include "nearby/nearby_test_hook.h"

namespace zarvi::nearby {
namespace {

// Exercises the nearby state without a network: codes made from a clock and a counter, the bounded
// memory of nonces, and the peers and invites held in a Nearby object. Tests put entries straight
// into that state, then read them back through the lookup, the snapshot or an answer. Access goes
// through one lock that can be poisoned, and the tests do that last because the calls after it are
// expected to fail.
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

// A longer request extends a shorter one: the first and last rows share their first ten
// characters, which also shows that different clock and counter pairs can give the same code.
// Doubling kGolden passes 64 bits and wraps, as unsigned arithmetic allows.
TEST(NearbyRandomCode, IsBitExactForAClockAndCounter) {
  struct Case {
    std::uint64_t clock_ns;
    std::uint64_t counter;
    std::size_t length;
    std::string code;
  };
  // Worked out independently of this code from the generator's definition.
  const Case cases[] = {
      {0, 0, 10, "bbjffbrn7o"},
      {1734400000123456789ULL, 0, 12, "pqwav45mgatx"},
      {1734400000123456789ULL, kGolden, 16, "dhjr4edlsac55xrq"},
      {0, kGolden * 2, 12, "3nemvshupacf"},
      {~0ULL, ~0ULL, 16, "bbjffbrn7oejgde3"},
  };
  for (const Case& c : cases) EXPECT_EQ(nearby_code_from(c.clock_ns, c.counter, c.length), c.code);
}

TEST(NearbyRandomCode, GivesTheLengthAskedFromTheAlphabetAndDiffersEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string code = nearby_random_code(12);
    ASSERT_EQ(code.size(), 12u);
    EXPECT_TRUE(std::ranges::all_of(code, [](char c) { return kNearbyCodeAlphabet.find(c) != std::string_view::npos; }));
    seen.insert(code);
  }
  // The set drops duplicates, so 100 entries mean that no code came twice.
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(nearby_random_code(0), "");
}

TEST(NearbyNonces, RemembersEachOnceAndForgetsTheOldestPastTheLimit) {
  std::deque<std::string> nonces;
  EXPECT_TRUE(nearby_note_nonce(nonces, "first"));
  EXPECT_FALSE(nearby_note_nonce(nonces, "first"));
  // Starts at 1 because "first" already holds one place; the loop fills the rest exactly to the
  // limit without pushing anything out.
  for (std::size_t i = 1; i < kMaxRecentNonces; ++i) ASSERT_TRUE(nearby_note_nonce(nonces, "n" + std::to_string(i)));
  // A refused repeat does not renew the nonce's place. If it did, "n1" would be the oldest and
  // "first" would still be known at the end.
  EXPECT_FALSE(nearby_note_nonce(nonces, "first"));
  EXPECT_EQ(nonces.size(), kMaxRecentNonces);
  // The 4,096th nonce after it pushes "first" out.
  EXPECT_TRUE(nearby_note_nonce(nonces, "one more"));
  EXPECT_EQ(nonces.size(), kMaxRecentNonces);
  EXPECT_TRUE(nearby_note_nonce(nonces, "first"));
}

// Only the kind and the transport port vary, the two values that the lookup and snapshot tests
// turn on.
NearbyPeer peer(char kind, std::uint16_t transport_port) {
  return NearbyPeer{.name = "Ada",
                    .kind = kind,
                    .address = base::IpAddress::v4(192, 168, 1, 9),
                    .exchange_port = 4000,
                    .transport_port = transport_port};
}

TEST(NearbyPeers, TransportAddressOnlyForAKnownPeerWithATransportPort) {
  const auto nearby = Nearby::create();
  test_hook::insert_peer(*nearby, "with._zarvi._tcp.local.", peer('d', 7000));
  // Port 0 stands for a peer without a transport port, so it is known but yields no address.
  test_hook::insert_peer(*nearby, "without._zarvi._tcp.local.", peer('d', 0));
  const auto found = nearby_peer_transport_addr(*nearby, "with._zarvi._tcp.local.");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, base::IpAddress::v4(192, 168, 1, 9));
  EXPECT_EQ(found->second, 7000);
  EXPECT_FALSE(nearby_peer_transport_addr(*nearby, "without._zarvi._tcp.local."));
  EXPECT_FALSE(nearby_peer_transport_addr(*nearby, "unknown._zarvi._tcp.local."));
  test_hook::poison(*nearby);
  // The same peer was found a moment ago; with the lock poisoned the lookup gives no address and
  // no error text.
  EXPECT_FALSE(nearby_peer_transport_addr(*nearby, "with._zarvi._tcp.local."));
}

TEST(NearbySnapshot, StartsEmptyAndWritesKeysInTheirOrder) {
  const auto nearby = Nearby::create();
  auto empty = nearby_snapshot(*nearby);
  ASSERT_TRUE(empty);
  EXPECT_EQ(nearby_snapshot_serialize(*empty).dump(), R"({"peers":[],"invites":[]})");

  test_hook::insert_peer(*nearby, "a._zarvi._tcp.local.", peer('m', 1));
  // A kind of 'x' comes out as "desktop" below, while 'm' gives "mobile".
  test_hook::insert_peer(*nearby, "b._zarvi._tcp.local.", peer('x', 1));
  {
    // The guard ends with this block, so the lock is free again before the snapshot is taken.
    auto state = nearby->state().lock_ignoring_poison();
    state->pending_invites.push_back({.exchange_id = "e1", .from_name = "Someone", .token = "t\"1", .answer = {}});
  }
  auto snapshot = nearby_snapshot(*nearby);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(nearby_snapshot_serialize(*snapshot).dump(),
            R"({"peers":[{"id":"a._zarvi._tcp.local.","name":"Ada","kind":"mobile"},)"
            R"({"id":"b._zarvi._tcp.local.","name":"Ada","kind":"desktop"}],)"
            R"("invites":[{"exchangeId":"e1","fromName":"Someone","token":"t\"1"}]})");
}

TEST(NearbyAnswers, GoToTheirInviteOnlyAndLeaveTheOthersInOrder) {
  const auto nearby = Nearby::create();
  // The channels are shared with the invites, so the test can still read an answer after its
  // invite has left the list.
  auto first = std::make_shared<AnswerChannel>();
  auto second = std::make_shared<AnswerChannel>();
  {
    auto state = nearby->state().lock_ignoring_poison();
    state->pending_invites.push_back({.exchange_id = "one", .from_name = "Someone", .token = "a", .answer = first});
    state->pending_invites.push_back({.exchange_id = "two", .from_name = "Someone", .token = "b", .answer = second});
  }
  EXPECT_TRUE(nearby_answer_invite(*nearby, "one", std::string("mine")));
  EXPECT_TRUE(nearby_answer_invite(*nearby, "one", std::nullopt));  // gone: no error, nothing sent
  EXPECT_TRUE(nearby_answer_invite(*nearby, "never", std::nullopt));
  // A wait of zero only looks at what has already arrived: the first answer is kept, and the
  // second channel has received nothing.
  EXPECT_EQ(first->receive_for(std::chrono::milliseconds(0)), std::optional<NearbyAnswer>(std::string("mine")));
  EXPECT_EQ(second->receive_for(std::chrono::milliseconds(0)), std::nullopt);

  auto snapshot = nearby_snapshot(*nearby);
  ASSERT_TRUE(snapshot);
  ASSERT_EQ(snapshot->invites.size(), 1u);
  EXPECT_EQ(snapshot->invites[0].exchange_id, "two");

  test_hook::poison(*nearby);
  // Invite "two" is still pending here, so the error comes from the poisoned lock and not from an
  // unknown id.
  EXPECT_EQ(nearby_answer_invite(*nearby, "two", std::nullopt), fail("nearby state poisoned"));
  EXPECT_EQ(nearby_snapshot(*nearby).error(), "nearby state poisoned");
}

}  // namespace
}  // namespace zarvi::nearby
