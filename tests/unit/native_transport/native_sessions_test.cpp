// The registry and the listener between two registries over real loopback connections: one
// listener per registry, sessions on both ends with one plate, the cap of 64 with its counter, the
// sweep of un-adopted sessions on an injected clock, refused thread starts and poisoned locks.
#include "native_transport/native_sessions.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "base/named_thread.h"
#include "native_session_support.h"
#include "native_transport/native_frame.h"
#include "native_transport/native_listener.h"
#include "native_transport/native_plate.h"
#include "native_transport/native_test_hook.h"
#include "platform/net/tcp_connect.h"

namespace zarvi::native_transport {
namespace {

namespace net = platform::net;
using namespace std::chrono_literals;
using testing::LoopbackPair;
using testing::wait_until;

// A thread start that counts the threads it starts by name and refuses the names it is told to.
struct CountingStarts {
  // Atomic because threads may be started from a listener's thread while the test reads the counts
  // or changes the refusals.
  struct Counts {
    std::atomic<int> accept{0};
    std::atomic<int> pump{0};
    std::atomic<bool> refuse_accept{false};
    std::atomic<bool> refuse_pump{false};
  };
  // Shared rather than held by value, so a test can flip a refusal or read a count after the
  // environment has been handed to a registry, even through a const CountingStarts.
  std::shared_ptr<Counts> counts = std::make_shared<Counts>();

  [[nodiscard]] NativeEnvironment environment() const {
    NativeEnvironment environment = testing::loopback_environment();
    // The lambda captures its own pointer to the counts, so they outlive this object for as long
    // as a registry keeps the function.
    environment.start_thread = [counts = counts](std::string name, std::function<void()> body) -> Result<void> {
      // Only this exact name counts as the accept thread; a thread with another name falls under
      // the pump count and the pump refusal.
      const bool accept = name == "native-accept";
      if (accept && counts->refuse_accept) return fail("Resource temporarily unavailable");
      if (!accept && counts->refuse_pump) return fail("Resource temporarily unavailable");
      // Reached only when the start was not refused, so refused attempts leave the counts
      // unchanged.
      ++(accept ? counts->accept : counts->pump);
      return base::start_named_thread(std::move(name), std::move(body));
    };
    return environment;
  }
};

// True once the other end of `stream` has been shut: a read then sees the end of the stream.
bool sees_end_of_stream(net::TcpStream& stream) {
  auto frame = native_read_frame(stream, net::deadline_after(testing::kWaitLimit));
  // A read error other than the timeout counts as the end, so a reset connection passes too. A
  // frame that arrives, or a wait that runs out, gives false.
  return !frame && frame.error() != "timed out";
}

TEST(NativeSessions, ListeningTwiceGivesOnePortAndOneAcceptThread) {
  const CountingStarts starts;
  const auto sessions = NativeSessions::create(starts.environment());
  const auto first = native_listen(sessions);
  const auto second = native_listen(sessions);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_NE(*first, 0);
  // The second call must hand back the port of the running listener. The accept count of 1 below
  // shows that it did not open another one behind the same answer.
  EXPECT_EQ(second, first);
  EXPECT_EQ(starts.counts->accept.load(), 1);
}

TEST(NativeSessions, RefusedAcceptThreadStoresNothingAndTheNextCallRetries) {
  const CountingStarts starts;
  starts.counts->refuse_accept = true;
  const auto sessions = NativeSessions::create(starts.environment());
  EXPECT_EQ(native_listen(sessions), fail("start accept thread: Resource temporarily unavailable"));
  starts.counts->refuse_accept = false;
  const auto port = native_listen(sessions);
  ASSERT_TRUE(port.has_value()) << port.error();
  // The refused attempt was not counted, so this 1 comes from the retry alone. Had the failed call
  // stored a listener, the retry would have returned without starting a thread and the count would
  // be 0.
  EXPECT_EQ(starts.counts->accept.load(), 1);
}

TEST(NativeSessions, ConnectGivesBothEndsOnePlateAndOnlyInboundIsPolled) {
  LoopbackPair pair = LoopbackPair::open();
  const LoopbackPair::Ids ids = pair.connect();
  // A failed connect returns empty ids, and the checks below would mean nothing with them.
  ASSERT_FALSE(ids.responder_id.empty());

  EXPECT_EQ(ids.plate.size(), 64u);
  EXPECT_EQ(native_plate(*pair.initiator, ids.initiator_id), ids.plate);
  EXPECT_EQ(native_plate(*pair.responder, ids.responder_id), ids.plate);
  EXPECT_TRUE(native_poll_inbound(*pair.initiator).empty());
  // The connecting side counts as adopted from the start, which is why its own poll is empty. The
  // accepting side waits for native_adopt, and until then polling lists it.
  EXPECT_EQ(test_hook::adopted_of(*pair.initiator, ids.initiator_id), Adopted::Yes);
  EXPECT_EQ(test_hook::adopted_of(*pair.responder, ids.responder_id), Adopted::No);

  // Adopting twice succeeds both times. Unknown ids give false, and ids must match exactly: one
  // trailing space is enough to miss.
  EXPECT_TRUE(native_adopt(*pair.responder, ids.responder_id));
  EXPECT_TRUE(native_adopt(*pair.responder, ids.responder_id));
  EXPECT_FALSE(native_adopt(*pair.responder, "ns-0-999"));
  EXPECT_FALSE(native_adopt(*pair.responder, ids.responder_id + " "));
  EXPECT_TRUE(native_poll_inbound(*pair.responder).empty());
  // Adoption takes a session off the polling list but leaves it in the registry.
  EXPECT_EQ(pair.responder->size(), 1u);
}

TEST(NativeSessions, IdsCarryTheClockAndACounterThatAlsoCountsRefusals) {
  testing::ManualClock clock;
  NativeEnvironment environment = testing::loopback_environment();
  environment.wall_clock_ms = clock.reader();
  // Only the initiator gets the manual clock, since its ids are the ones compared. The clock is
  // never moved here, so the counter alone tells the ids apart.
  LoopbackPair pair = LoopbackPair::open(testing::loopback_environment(), environment);

  std::vector<LoopbackPair::Ids> connected;
  for (std::size_t i = 0; i < kMaxNativeSessions; ++i) {
    connected.push_back(pair.connect());
    // An id is "ns-", the clock in milliseconds and a counter from 0, so the fourth session is
    // ns-1000000-3.
    ASSERT_EQ(connected.back().initiator_id, "ns-1000000-" + std::to_string(i));
    // Only a few inbound sessions may wait for adoption at once.
    ASSERT_TRUE(native_adopt(*pair.responder, connected.back().responder_id));
  }
  EXPECT_EQ(pair.initiator->size(), kMaxNativeSessions);

  // The 65th: refused, and its connection shut, which the responder's pump sees. (The responder
  // holds 64 too: one goes, so that it can register its end; the initiator keeps the dead record.)
  native_close(*pair.responder, connected.back().responder_id);
  // Handshake and registration are done as separate steps, so that the plate is known before the
  // registry refuses the link. The plate is then the only way to find the responder's end.
  auto refused = native_initiate(*pair.nearby, testing::kPeerId);
  ASSERT_TRUE(refused.has_value()) << refused.error();
  const std::string refused_plate = native_plate_hex(refused->handshake_hash);
  EXPECT_EQ(pair.initiator->register_session(std::move(*refused), Adopted::Yes), fail("too many native sessions"));
  EXPECT_EQ(pair.initiator->size(), kMaxNativeSessions);
  std::string responder_of_refused;
  ASSERT_TRUE(wait_until([&] {
    for (const auto& reply : native_poll_inbound(*pair.responder)) {
      if (reply.plate_hex == refused_plate) responder_of_refused = reply.session_id;
    }
    // The id is kept from one poll to the next, and is_alive is asked only once there is one. A
    // session whose connection has ended stays listed until it is closed or swept.
    return !responder_of_refused.empty() && !test_hook::is_alive(*pair.responder, responder_of_refused);
  }, testing::kWaitLimit, "the responder's end of the refused session to close", testing::kWaitStep));

  native_close(*pair.initiator, connected.front().initiator_id);
  // Both registries are full again, the responder because it took in the refused connection. Each
  // must free one place before another connect can register at both ends.
  native_close(*pair.responder, responder_of_refused);
  const LoopbackPair::Ids after = pair.connect();
  // The 64 sessions used counters 0 to 63 and the refused one used 64, so the next is 65.
  EXPECT_EQ(after.initiator_id, "ns-1000000-65");
  EXPECT_EQ(pair.initiator->size(), kMaxNativeSessions);
}

TEST(NativeSessions, SweepRemovesUnadoptedSessionsOlderThanThirtySeconds) {
  testing::ManualClock clock;
  NativeEnvironment environment = testing::loopback_environment();
  environment.wall_clock_ms = clock.reader();
  // The first argument is the responder's environment: its clock decides the age of inbound
  // sessions, and the initiator keeps the normal one.
  LoopbackPair pair = LoopbackPair::open(environment);
  const LoopbackPair::Ids swept = pair.connect();
  const LoopbackPair::Ids adopted = pair.connect();
  ASSERT_TRUE(native_adopt(*pair.responder, adopted.responder_id));

  *clock.now += kUnadoptedLifetimeMs;
  // At an age of exactly kUnadoptedLifetimeMs the session is still listed; only a greater age
  // removes it.
  const auto listed = native_poll_inbound(*pair.responder);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.front().session_id, swept.responder_id);

  *clock.now += 1;
  // One millisecond more and the session is gone at the very next poll, with no waiting. The
  // adopted session is just as old and keeps its plate, so age alone does not remove a session.
  EXPECT_TRUE(native_poll_inbound(*pair.responder).empty());
  EXPECT_EQ(native_plate(*pair.responder, swept.responder_id), std::nullopt);
  EXPECT_EQ(native_plate(*pair.responder, adopted.responder_id), adopted.plate);
  // The swept session's connection was shut: the initiator's pump meets its end.
  EXPECT_TRUE(wait_until([&] { return !test_hook::is_alive(*pair.initiator, swept.initiator_id); }, testing::kWaitLimit,
                         "the swept session's initiator end to close", testing::kWaitStep));
  EXPECT_TRUE(test_hook::is_alive(*pair.initiator, adopted.initiator_id));

  // A creation time in the future counts as age 0.
  *clock.now = 5'000'000;
  const LoopbackPair::Ids later = pair.connect();
  *clock.now = 0;
  // The session was created at 5'000'000 and the clock now reads 0. The clock values are unsigned,
  // so a plain subtraction would wrap to a huge age and sweep a new session.
  const auto still = native_poll_inbound(*pair.responder);
  ASSERT_EQ(still.size(), 1u);
  EXPECT_EQ(still.front().session_id, later.responder_id);
}

TEST(NativeSessions, RefusedPumpStartRegistersNothingAndClosesTheConnection) {
  const CountingStarts starts;
  starts.counts->refuse_pump = true;
  // Only the initiator refuses pumps. The responder must work normally, so that its end gets
  // registered and can be seen to die.
  LoopbackPair pair = LoopbackPair::open(testing::loopback_environment(), starts.environment());

  auto reply = native_connect(*pair.initiator, *pair.nearby, testing::kPeerId);
  EXPECT_EQ(reply, fail("start pump: Resource temporarily unavailable"));
  EXPECT_EQ(pair.initiator->size(), 0u);
  // The responder registered its end; it dies once the initiator's connection is closed.
  std::string responder_id;
  ASSERT_TRUE(wait_until([&] {
    const auto inbound = native_poll_inbound(*pair.responder);
    // This is the only connection in the test, so the first listed session is the right one.
    if (!inbound.empty()) responder_id = inbound.front().session_id;
    return !responder_id.empty() && !test_hook::is_alive(*pair.responder, responder_id);
  }, testing::kWaitLimit, "the responder's end to be listed and closed", testing::kWaitStep));
}

TEST(NativeSessions, FailedInboundHandshakesLeaveNothing) {
  LoopbackPair pair = LoopbackPair::open();
  // The pair is already listening, so this only fetches the port.
  const auto port = native_listen(pair.responder);
  ASSERT_TRUE(port.has_value());
  const auto loopback = *base::IpAddress::parse("127.0.0.1");
  {
    // Closed at once.
    auto stream = net::connect_tcp(loopback, *port, net::deadline_after(testing::kWaitLimit));
    ASSERT_TRUE(stream.has_value());
  }
  {
    // A commitment of the wrong length: the responder closes the connection.
    auto stream = net::connect_tcp(loopback, *port, net::deadline_after(testing::kWaitLimit));
    ASSERT_TRUE(stream.has_value());
    // The frame itself is well formed and only its five-byte content is wrong, so the refusal
    // comes from the handshake and not from the framing.
    ASSERT_TRUE(native_write_handshake_frame(*stream, "short", net::deadline_after(testing::kWaitLimit)));
    EXPECT_TRUE(sees_end_of_stream(*stream));
  }
  // A good connection after the two failures shows that the listener still accepts. The single
  // session found below is this one, so the failures left no record.
  const LoopbackPair::Ids ids = pair.connect();
  const auto inbound = native_poll_inbound(*pair.responder);
  ASSERT_EQ(inbound.size(), 1u);
  EXPECT_EQ(inbound.front().session_id, ids.responder_id);
  EXPECT_EQ(pair.responder->size(), 1u);
}

TEST(NativeSessions, ListenerServesOnlyLocalNetworkIPv4Sources) {
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true},  {"10.1.2.3", true},  {"172.16.0.1", true},  {"172.31.255.255", true},
      {"192.168.1.1", true}, {"169.254.0.9", true}, {"172.32.0.1", false}, {"8.8.8.8", false},
      {"100.64.0.1", false}, {"0.0.0.0", false},
  };
  for (const auto& [address, served] : cases) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    ASSERT_EQ(::inet_pton(AF_INET, address, &peer.sin_addr), 1);
    EXPECT_EQ(is_native_source(reinterpret_cast<const sockaddr*>(&peer)), served) << address;
  }
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_addr = in6addr_loopback;
  EXPECT_FALSE(is_native_source(reinterpret_cast<const sockaddr*>(&v6)));
  EXPECT_FALSE(is_native_source(nullptr));
}

TEST(NativeSessions, PoisonedLocksGiveTheirTexts) {
  LoopbackPair pair = LoopbackPair::open();
  const LoopbackPair::Ids ids = pair.connect();

  // Registration into a poisoned registry: refused, and the connection shut.
  LoopbackPair::Raw raw = pair.connect_raw();
  // The raw link was made without the initiator's registry, so its handshake is complete and only
  // the registration fails. The responder's registry is poisoned last, because is_alive below
  // still needs it.
  test_hook::poison_registry(*pair.initiator);
  EXPECT_EQ(pair.initiator->register_session(std::move(raw.link), Adopted::Yes), fail("registry poisoned"));
  EXPECT_TRUE(wait_until([&] { return !test_hook::is_alive(*pair.responder, raw.responder_id); }, testing::kWaitLimit,
                         "the responder's end to close", testing::kWaitStep));

  test_hook::poison_listener_state(*pair.responder);
  // A listener is already running, but its port is not handed out once the lock around its state
  // is poisoned.
  EXPECT_EQ(native_listen(pair.responder), fail("listener state poisoned"));

  test_hook::poison_registry(*pair.responder);
  // Calls that return a Result give the text. Those that cannot carry one fall back to false, no
  // plate or an empty list, as they would for an unknown session.
  EXPECT_EQ(native_send(*pair.responder, ids.responder_id, "ops", "QQ"), fail("registry poisoned"));
  EXPECT_EQ(testing::error_of(native_recv(*pair.responder, ids.responder_id)), "registry poisoned");
  EXPECT_FALSE(native_adopt(*pair.responder, ids.responder_id));
  EXPECT_EQ(native_plate(*pair.responder, ids.responder_id), std::nullopt);
  EXPECT_TRUE(native_poll_inbound(*pair.responder).empty());
  // Closing has no result to report; it must simply return on a poisoned registry.
  native_close(*pair.responder, ids.responder_id);
  EXPECT_EQ(pair.responder->size(), 0u);
}

TEST(NativeSessions, PoisonedSessionLocksGiveTheirTexts) {
  LoopbackPair pair = LoopbackPair::open();
  // One session for each lock, so that the damage to one cannot hide or cause the failure of
  // another.
  const LoopbackPair::Ids tx = pair.connect();
  const LoopbackPair::Ids write = pair.connect();
  const LoopbackPair::Ids inbox = pair.connect();
  ASSERT_TRUE(test_hook::poison_session_lock(*pair.initiator, tx.initiator_id, test_hook::SessionLock::Transport));
  ASSERT_TRUE(test_hook::poison_session_lock(*pair.initiator, write.initiator_id, test_hook::SessionLock::Writer));
  ASSERT_TRUE(test_hook::poison_session_lock(*pair.initiator, inbox.initiator_id, test_hook::SessionLock::Inbox));

  EXPECT_EQ(native_send(*pair.initiator, tx.initiator_id, "ops", "QQ"), fail("tx poisoned"));
  // Nothing has been sealed when this lock refuses, so the two ends are still in step and the
  // session can live on.
  EXPECT_TRUE(test_hook::is_alive(*pair.initiator, tx.initiator_id));

  // The frame was sealed but never written: the two ends are out of step, so the session ends.
  EXPECT_EQ(native_send(*pair.initiator, write.initiator_id, "ops", "QQ"), fail("write poisoned"));
  EXPECT_FALSE(test_hook::is_alive(*pair.initiator, write.initiator_id));
  // The closed state is now reported ahead of the poisoned write lock, so the second attempt gets
  // a different text.
  EXPECT_EQ(native_send(*pair.initiator, write.initiator_id, "ops", "QQ"), fail("session closed"));

  EXPECT_EQ(testing::error_of(native_recv(*pair.initiator, inbox.initiator_id)), "inbox poisoned");
}

}  // namespace
}  // namespace zarvi::native_transport
