// The exchange listener bound on every IPv4 interface, inside a network namespace of the test's
// own whose loopback carries public, private and link-local addresses: which sources are served,
// the limit of pending invites, the limits of connections served at once in all and from one
// address; and which advertised addresses the inviting side connects to.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <future>
#include <string>
#include <vector>

#include "base/clock.h"
#include "nearby/nearby_answer.h"
#include "nearby/nearby_exchange_listener.h"
#include "nearby/nearby_message_text.h"
#include "nearby/nearby_send_invite.h"
#include "nearby/nearby_test_hook.h"
#include "nearby_exchange_support.h"
#include "platform/net/tcp_listener.h"

namespace zarvi::nearby {
namespace {

using namespace std::chrono_literals;
using platform::net::ListenOn;
using testing::Device;

// A served connection that sends nothing is never given up during a test, so a connection that
// ends can only have been closed at once.
constexpr NearbyTimings kPatientReader{.invite_read = std::chrono::hours(1)};
// Bounds the wait for the close, it does not measure it.
constexpr int kCloseWaitMs = 60'000;

// True when the listener ended the connection: end of stream or a reset, with nothing sent.
bool closed_by_peer(int fd) {
  pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
  if (::poll(&entry, 1, kCloseWaitMs) != 1) return false;
  char byte = 0;
  const ssize_t n = ::recv(fd, &byte, 1, 0);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

// Connections to fill a device-wide limit come from several addresses, each within its own
// share: 127.0.0.1, 127.0.0.2, … (all of 127/8 is this namespace's loopback).
std::string spread_source(std::size_t connection) {
  return "127.0.0." + std::to_string(1 + connection / kMaxExchangeConnectionsPerSource);
}

std::string invite_text(std::string_view token, std::string_view nonce) {
  return nearby_invite_json(token, base::wall_clock_ms(), nonce);
}

// Sends an invite from `source` and waits until the device lists it.
base::UniqueFd queue_invite(const Device& device, std::string_view source, const std::string& token) {
  base::UniqueFd client = testing::connect_raw(source, device.port, source);
  EXPECT_TRUE(client.valid()) << source;
  testing::send_frame(client.get(), invite_text(token, "nonce-" + token));
  EXPECT_TRUE(testing::wait_for_snapshot(*device.nearby, [&](const NearbySnapshot& snapshot) {
    for (const NearbyInviteView& invite : snapshot.invites) {
      if (invite.token == token) return true;
    }
    return false;
  })) << token;
  return client;
}

std::string exchange_id_of(Nearby& nearby, const std::string& token) {
  const auto snapshot = nearby_snapshot(nearby);
  if (!snapshot) return {};
  for (const NearbyInviteView& invite : snapshot->invites) {
    if (invite.token == token) return invite.exchange_id;
  }
  return {};
}

TEST(NearbyExchangeNetns, ServesPrivateLoopbackAndLinkLocalSourcesOnly) {
  struct Case {
    std::string source;
    bool served;
  };
  const Case cases[] = {
      {"10.0.0.5", true},         {"127.0.0.1", true},    {"192.168.7.7", true},
      {"172.16.0.1", true},       {"169.254.169.254", true},
      {"198.20.0.10", false},     {"198.20.0.11", false}, {"100.64.0.1", false},
      {"198.18.0.1", false},
  };
  const Device device = testing::open_device(ListenOn::AllIPv4, {}, kPatientReader);
  for (const Case& c : cases) {
    if (!c.served) {
      const base::UniqueFd client = testing::connect_raw(c.source, device.port, c.source);
      ASSERT_TRUE(client.valid()) << c.source;
      EXPECT_TRUE(closed_by_peer(client.get())) << c.source;
      continue;
    }
    const std::string token = "from " + c.source;
    const base::UniqueFd client = queue_invite(device, c.source, token);
    ASSERT_TRUE(nearby_answer_invite(*device.nearby, exchange_id_of(*device.nearby, token), std::string("back")));
    EXPECT_EQ(testing::read_to_end(client.get()), testing::framed(nearby_reply_json("back"))) << c.source;
  }
  EXPECT_EQ(testing::pending_count(*device.nearby), 0u);
}

TEST(NearbyExchangeNetns, The33rdPendingInviteIsRefusedAndItsNonceNotRemembered) {
  const Device device = testing::open_device(ListenOn::AllIPv4);
  std::vector<base::UniqueFd> waiting;
  for (std::size_t i = 0; i < kMaxPendingInvites; ++i) {
    waiting.push_back(queue_invite(device, spread_source(i), "invite-" + std::to_string(i)));
  }
  ASSERT_EQ(testing::pending_count(*device.nearby), kMaxPendingInvites);

  const std::string refused = invite_text("the 33rd", "nonce-33");
  {
    const base::UniqueFd client = testing::connect_raw("10.0.0.5", device.port, "10.0.0.5");
    testing::send_frame(client.get(), refused);
    EXPECT_EQ(testing::read_to_end(client.get()), "");
  }
  EXPECT_EQ(testing::pending_count(*device.nearby), kMaxPendingInvites);

  // One leaves the list; the very same message is queued now.
  ASSERT_TRUE(nearby_answer_invite(*device.nearby, exchange_id_of(*device.nearby, "invite-0"), std::nullopt));
  EXPECT_EQ(testing::read_to_end(waiting[0].get()), testing::framed(nearby_decline_json()));
  const base::UniqueFd again = testing::connect_raw("10.0.0.5", device.port, "10.0.0.5");
  testing::send_frame(again.get(), refused);
  EXPECT_TRUE(testing::wait_for_snapshot(*device.nearby, [](const NearbySnapshot& snapshot) {
    return snapshot.invites.size() == kMaxPendingInvites && snapshot.invites.back().token == "the 33rd";
  }));
}

TEST(NearbyExchangeNetns, The49thConnectionIsClosedAtOnce) {
  const Device device = testing::open_device(ListenOn::AllIPv4, {}, kPatientReader);
  std::vector<base::UniqueFd> held;
  for (std::size_t i = 0; i < kMaxPendingInvites; ++i) {
    held.push_back(queue_invite(device, spread_source(i), "held-" + std::to_string(i)));
  }
  // 16 more that are being read and send nothing.
  for (std::size_t i = kMaxPendingInvites; i < kMaxExchangeConnections; ++i) {
    held.push_back(testing::connect_raw(spread_source(i), device.port, spread_source(i)));
    ASSERT_TRUE(held.back().valid());
  }
  // From an address that has no connection yet: only the limit of all connections refuses it.
  const base::UniqueFd extra = testing::connect_raw("192.168.7.7", device.port, "192.168.7.7");
  ASSERT_TRUE(extra.valid());
  EXPECT_TRUE(closed_by_peer(extra.get()));
  for (const base::UniqueFd& fd : held) EXPECT_TRUE(testing::still_open(fd.get()));
  EXPECT_EQ(testing::pending_count(*device.nearby), kMaxPendingInvites);
}

// One host opens many connections that send nothing or only the first byte of a frame; it keeps a
// few, and an invite from another address is still read, queued and answered.
TEST(NearbyExchangeNetns, AFloodFromOneAddressLeavesRoomForAnInviteFromAnother) {
  constexpr std::size_t kFlood = 120;
  const Device device = testing::open_device(ListenOn::AllIPv4, {}, kPatientReader);
  std::vector<base::UniqueFd> flood;
  for (std::size_t i = 0; i < kFlood; ++i) {
    flood.push_back(testing::connect_raw("192.168.7.7", device.port, "192.168.7.7"));
    ASSERT_TRUE(flood.back().valid()) << i;
    // Every other one trickles: the first byte of a frame's length.
    if (i % 2 == 1) (void)::send(flood.back().get(), "\0", 1, MSG_NOSIGNAL);
  }

  const auto inviter = Nearby::create();
  const std::string peer_id = "zarvi-other._zarvi._tcp.local.";
  test_hook::insert_peer(*inviter, peer_id,
                         NearbyPeer{.name = "Other", .kind = 'd', .address = base::IpAddress::v4(10, 0, 0, 5),
                                    .exchange_port = device.port});
  auto answer = std::async(std::launch::async, [&]() -> Result<std::string> {
    const InviteTarget target = ZARVI_TRY(nearby_invite_target(*inviter, peer_id, "from elsewhere"));
    return nearby_send_invite(*inviter, target, "from elsewhere");
  });
  ASSERT_TRUE(testing::wait_for_snapshot(*device.nearby, [](const NearbySnapshot& s) { return !s.invites.empty(); }));
  ASSERT_TRUE(nearby_answer_invite(*device.nearby, exchange_id_of(*device.nearby, "from elsewhere"),
                                   std::string("welcome")));
  const Result<std::string> reply = answer.get();
  EXPECT_EQ(reply ? *reply : reply.error(), "welcome");

  // The flood came before the invite, so the device had dealt with all of it: its share is served,
  // the rest was closed at once.
  std::size_t served = 0;
  for (const base::UniqueFd& fd : flood) {
    if (testing::still_open(fd.get())) {
      ++served;
    } else {
      EXPECT_TRUE(closed_by_peer(fd.get()));
    }
  }
  EXPECT_EQ(served, kMaxExchangeConnectionsPerSource);
}

// The peer's address comes from an advert that anyone on the network can send. An invite goes only
// where a native session may go; a listener at each refused address counts the connections that
// reach it.
TEST(NearbyExchangeNetns, InvitesConnectOnlyToPrivateLoopbackAndLinkLocalAddresses) {
  const std::string peer_id = "zarvi-advertised._zarvi._tcp.local.";
  // Bounds a wrongly made connection's wait for an answer that the counting listener never gives.
  const auto inviter = Nearby::create({}, NearbyTimings{.answer_read = 2s});
  auto counting = platform::net::TcpListener::bind(ListenOn::AllIPv4, 0);
  ASSERT_TRUE(counting) << counting.error();
  const auto connections_made = [&] {
    int count = 0;
    while (counting->accept(platform::net::deadline_after(0s))) ++count;
    return count;
  };
  const auto invite_to = [&](const base::IpAddress& address, std::uint16_t port) -> Result<std::string> {
    test_hook::insert_peer(*inviter, peer_id,
                           NearbyPeer{.name = "Ad", .kind = 'd', .address = address, .exchange_port = port});
    const InviteTarget target = ZARVI_TRY(nearby_invite_target(*inviter, peer_id, "the page's token"));
    return nearby_send_invite(*inviter, target, "the page's token");
  };

  const char* refused[] = {
      "198.20.0.10",          // public, on this namespace's loopback
      "198.20.0.11",          // public
      "100.64.0.1",           // shared address space
      "198.18.0.1",           // benchmarking
      "::ffff:198.20.0.10",   // IPv4 written in IPv6 form
      "::ffff:10.0.0.5",      // even a private one
  };
  for (const char* text : refused) {
    const auto address = base::IpAddress::parse(text);
    ASSERT_TRUE(address) << text;
    const Result<std::string> answer = invite_to(*address, counting->port());
    EXPECT_EQ(answer ? "answered " + *answer : answer.error(), "refusing to connect to a non-private address") << text;
    EXPECT_EQ(connections_made(), 0) << text;
  }

  // A private address is still reached.
  const Device invited = testing::open_device(ListenOn::AllIPv4);
  auto answer = std::async(std::launch::async, [&] { return invite_to(base::IpAddress::v4(10, 0, 0, 5), invited.port); });
  ASSERT_TRUE(testing::wait_for_snapshot(*invited.nearby, [](const NearbySnapshot& s) { return !s.invites.empty(); }));
  ASSERT_TRUE(nearby_answer_invite(*invited.nearby, exchange_id_of(*invited.nearby, "the page's token"),
                                   std::string("theirs")));
  EXPECT_EQ(answer.get(), std::string("theirs"));
}

}  // namespace
}  // namespace zarvi::nearby
