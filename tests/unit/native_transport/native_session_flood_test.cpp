// Inbound sessions that the page has not adopted, from a peer that floods them: how much of their
// payload is kept, how many may wait at once, and how they go once they waited too long, with no
// poll from the page. Buffered bytes are read through the test hook, not from the process's memory.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "native_session_support.h"
#include "native_transport/native_listener.h"
#include "native_transport/native_plaintext.h"
#include "native_transport/native_session_commands.h"
#include "native_transport/native_test_hook.h"
#include "nearby/nearby_test_hook.h"

namespace zarvi::native_transport {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackPair;
using testing::wait_until;

constexpr std::size_t kFloodSessions = 64;
constexpr int kFramesPerSession = 1'024;
constexpr std::size_t kBufferedLimit = kMaxUnadoptedSessions * kUnadoptedPayloadBudget;

NativeEnvironment swept_often(const testing::ManualClock& clock) {
  NativeEnvironment environment = testing::loopback_environment();
  environment.wall_clock_ms = clock.reader();
  environment.timings.sweep_interval = 20ms;
  return environment;
}

std::vector<std::string> inbound_ids(NativeSessions& sessions) {
  std::vector<std::string> ids;
  for (const NativeConnectReply& reply : native_poll_inbound(sessions)) ids.push_back(reply.session_id);
  return ids;
}

TEST(NativeSessionFlood, UnadoptedSessionsHoldLittleTakeFewSlotsAndGoWithoutAPoll) {
  testing::ManualClock clock;
  LoopbackPair pair = LoopbackPair::open(swept_often(clock));
  NativeSessions& flooded = *pair.responder;

  // One peer opens 64 sessions and sends on each as fast as the connection takes it.
  std::vector<NativeLink> links;
  for (std::size_t i = 0; i < kFloodSessions; ++i) {
    auto link = native_initiate(*pair.nearby, testing::kPeerId);
    ASSERT_TRUE(link.has_value()) << link.error();
    links.push_back(std::move(*link));
  }
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> most_buffered{0};
  std::vector<std::thread> writers;
  for (NativeLink& link : links) {
    writers.emplace_back([&link, &stop] {
      const std::string payload(kNativeMaxPayload, 'f');
      for (int i = 0; i < kFramesPerSession && !stop; ++i) {
        // A write that waits this long has met the reader's back-pressure (or a closed session).
        if (!testing::write_message(link, Lane::Ops, payload, 1s)) return;
      }
    });
  }
  std::atomic<int> running{static_cast<int>(writers.size())};
  std::thread watcher([&] {
    while (running > 0) {
      const std::size_t now = test_hook::buffered_bytes(flooded);
      if (now > most_buffered) most_buffered = now;
      if (now > kBufferedLimit) stop = true;  // the outcome is known; spare the machine the rest
      std::this_thread::sleep_for(5ms);
    }
  });
  for (std::thread& writer : writers) {
    writer.join();
    --running;
  }
  watcher.join();
  EXPECT_LE(most_buffered.load(), kBufferedLimit);
  EXPECT_LE(test_hook::buffered_bytes(flooded), kBufferedLimit);
  const std::vector<std::string> waiting = inbound_ids(flooded);
  EXPECT_EQ(waiting.size(), kMaxUnadoptedSessions);
  EXPECT_EQ(flooded.size(), kMaxUnadoptedSessions);

  // The flooded device still opens a session of its own to another peer.
  const auto second = NativeSessions::create(testing::loopback_environment());
  const auto second_port = native_listen(second);
  ASSERT_TRUE(second_port.has_value()) << second_port.error();
  const auto its_nearby = nearby::Nearby::create();
  nearby::test_hook::insert_peer(*its_nearby, "second",
                                 nearby::NearbyPeer{.name = "Second",
                                                    .kind = 'd',
                                                    .address = *base::IpAddress::parse("127.0.0.1"),
                                                    .exchange_port = 1,
                                                    .transport_port = *second_port});
  const auto outbound = native_connect(flooded, *its_nearby, "second");
  ASSERT_TRUE(outbound.has_value()) << outbound.error();

  // Adopted, a session's full limits apply: what its peer had sent meanwhile is read on.
  ASSERT_FALSE(waiting.empty());
  const std::string adopted = waiting.front();
  ASSERT_TRUE(native_adopt(flooded, adopted));
  const std::size_t budget_entries = kUnadoptedPayloadBudget / kNativeMaxPayload;
  EXPECT_TRUE(wait_until([&] {
    const auto counts = test_hook::inbox_counts(flooded, adopted);
    return counts && counts->reliable > budget_entries;
  }, testing::kWaitLimit, "the adopted session to read past its budget", testing::kWaitStep));

  // Past their lifetime the rest go by the registry's timer, with no poll; adopted and outbound
  // sessions stay.
  *clock.now += kUnadoptedLifetimeMs + 5'000;
  EXPECT_TRUE(wait_until([&] { return flooded.size() == 2; }, testing::kWaitLimit, "the unadopted sessions to be swept",
                         testing::kWaitStep));
  EXPECT_EQ(native_plate(flooded, waiting.back()), std::nullopt);
  EXPECT_EQ(native_plate(flooded, outbound->session_id), outbound->plate_hex);
  EXPECT_TRUE(native_plate(flooded, adopted).has_value());
}

TEST(NativeSessionFlood, AdoptingAfterTheLifetimeAnswersAsAfterASweep) {
  testing::ManualClock clock;
  NativeEnvironment environment = testing::loopback_environment();
  environment.wall_clock_ms = clock.reader();
  environment.timings.sweep_interval = 24h;  // the timer never comes first here
  LoopbackPair pair = LoopbackPair::open(environment);
  const LoopbackPair::Ids late = pair.connect();
  const LoopbackPair::Ids in_time = pair.connect();
  *clock.now += kUnadoptedLifetimeMs;
  EXPECT_TRUE(native_adopt(*pair.responder, in_time.responder_id));
  *clock.now += 1;
  EXPECT_FALSE(native_adopt(*pair.responder, late.responder_id));
  EXPECT_EQ(native_plate(*pair.responder, late.responder_id), std::nullopt);
  EXPECT_TRUE(wait_until([&] { return !test_hook::is_alive(*pair.initiator, late.initiator_id); }, testing::kWaitLimit,
                         "the late session's initiator end to close", testing::kWaitStep));
}

// Presence never waits: before adoption its ring keeps only as much of the newest as the budget
// holds, and what comes after it is still read.
TEST(NativeSessionFlood, UnadoptedPresenceKeepsTheNewestWithinTheBudget) {
  LoopbackPair pair = LoopbackPair::open();
  LoopbackPair::Raw raw = pair.connect_raw();
  const int sent = 40;
  for (int i = 0; i < sent; ++i) {
    std::string payload(kNativeMaxPayload, 'p');
    payload.replace(0, std::to_string(i).size(), std::to_string(i));
    ASSERT_TRUE(testing::write_message(raw.link, Lane::Presence, payload));
  }
  ASSERT_TRUE(testing::write_message(raw.link, Lane::Beam, "after"));
  const std::size_t kept = (kUnadoptedPayloadBudget - 5) / kNativeMaxPayload;
  ASSERT_TRUE(wait_until([&] {
    return test_hook::inbox_counts(*pair.responder, raw.responder_id) ==
           test_hook::InboxCounts{.reliable = 1, .presence = kept};
  }, testing::kWaitLimit, "the responder's inbox to keep the newest presence within the budget", testing::kWaitStep));
  EXPECT_LE(test_hook::buffered_bytes(*pair.responder), kUnadoptedPayloadBudget);

  auto messages = native_recv(*pair.responder, raw.responder_id);
  ASSERT_TRUE(messages.has_value());
  ASSERT_EQ(messages->size(), kept + 1);
  EXPECT_EQ(messages->front().payload, "after");
  EXPECT_TRUE(messages->at(1).payload.starts_with(std::to_string(sent - static_cast<int>(kept))));
  EXPECT_TRUE(messages->back().payload.starts_with(std::to_string(sent - 1)));
}

}  // namespace
}  // namespace zarvi::native_transport
