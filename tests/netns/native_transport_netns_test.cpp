// The native listener bound on every IPv4 interface, inside a network namespace of the test's own
// whose loopback carries public, private and link-local addresses: which sources it serves, the
// limits of handshakes served at once in all and from one address, a write that fails on a peer
// that stopped reading, and a session whose reader thread cannot start.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "base/named_thread.h"
#include "base/unique_fd.h"
#include "native_transport/native_frame.h"
#include "native_transport/native_handshake.h"
#include "native_transport/native_listener.h"
#include "native_transport/native_plate.h"
#include "native_transport/native_session_commands.h"
#include "native_transport/native_sessions.h"
#include "native_transport/native_test_hook.h"
#include "native_transport/noise/builder.h"
#include "native_transport/noise/noise_params.h"
#include "native_session_support.h"
#include "nearby_exchange_support.h"
#include "platform/net/io_error.h"

namespace zarvi::native_transport {
namespace {

namespace net = platform::net;
using namespace std::chrono_literals;
using nearby::testing::connect_raw;
using nearby::testing::read_to_end;
using nearby::testing::still_open;

// Bounds every wait for something the device does; none of them measures it.
constexpr auto kPatience = 60s;
constexpr int kPatienceMs = 60'000;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string_view text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct Device {
  std::shared_ptr<NativeSessions> sessions;
  std::uint16_t port = 0;
};

// The wall clock stands still, so that no inbound session grows old enough for the sweep of
// native_poll_inbound while a slow run goes on.
constexpr std::uint64_t kFrozenNowMs = 1'800'000'000'000;

Device open_device(NativeEnvironment environment = {}) {
  environment.listen_on = net::ListenOn::AllIPv4;
  if (!environment.wall_clock_ms) environment.wall_clock_ms = [] { return kFrozenNowMs; };
  Device device{.sessions = NativeSessions::create(std::move(environment)), .port = 0};
  auto port = native_listen(device.sessions);
  EXPECT_TRUE(port.has_value()) << port.error();
  device.port = port.value_or(0);
  return device;
}

// The initiator's side of the handshake on a connection made from a chosen source address
// (native_initiate binds none): commitment, the three XX messages, transport mode.
class Initiator {
 public:
  // Connects from `source` to the device's port on that same address; nothing is sent yet.
  Initiator(std::string_view source, std::uint16_t port) : fd_(connect_raw(source, port, source)) {}

  [[nodiscard]] bool connected() const { return fd_.valid(); }
  [[nodiscard]] int fd() const { return fd_.get(); }

  // Writes the commitment and message 1, as far as the connection takes them.
  [[nodiscard]] Result<void> open() {
    auto params = noise::parse_protocol_name(kNativeProtocolName);
    if (!params) return fail(params.error());
    auto own = noise::Builder(*params).generate_keypair();
    if (!own) return fail(own.error());
    noise::Builder builder(*params);
    builder.local_private_key(own->private_key).prologue(own->public_key);
    handshake_.emplace(ZARVI_TRY(builder.build_initiator()));
    stream_.emplace(std::move(fd_), sockaddr_storage{}, socklen_t{0});
    ZARVI_TRY(write(text_of(own->public_key)));
    return send_message();
  }

  // Reads message 2, writes message 3 and enters transport mode.
  [[nodiscard]] Result<NativeLink> finish() {
    auto received = native_read_handshake_frame(*stream_, net::deadline_after(kPatience));
    if (!received) return fail("hs2: " + received.error());
    std::array<std::uint8_t, 1024> scratch{};
    ZARVI_TRY(handshake_->read_message(bytes_of(*received), scratch));
    ZARVI_TRY(send_message());
    auto stream = std::move(*stream_);
    stream_.reset();
    auto handshake = std::move(*handshake_);
    handshake_.reset();
    return native_enter_transport(std::move(stream), std::move(handshake));
  }

  // The descriptor while the handshake runs (valid between open() and finish()).
  [[nodiscard]] int stream_fd() const { return stream_ ? stream_->fd() : fd_.get(); }

 private:
  Result<void> write(std::string_view body) {
    return native_write_handshake_frame(*stream_, body, net::deadline_after(kPatience));
  }

  Result<void> send_message() {
    std::array<std::uint8_t, 1024> scratch{};
    const std::size_t length = ZARVI_TRY(handshake_->write_message({}, scratch));
    return write(text_of(std::span(scratch).first(length)));
  }

  base::UniqueFd fd_;
  std::optional<net::TcpStream> stream_;
  std::optional<noise::HandshakeState> handshake_;
};

// A whole handshake from `source`; the link of the initiator's end.
Result<NativeLink> handshake_from(std::string_view source, std::uint16_t port) {
  Initiator initiator(source, port);
  if (!initiator.connected()) return fail("connect from " + std::string(source));
  ZARVI_TRY(initiator.open());
  return initiator.finish();
}

// Polls (bounded) until the device lists an inbound session with this plate; its id, or "".
std::string wait_for_inbound(NativeSessions& sessions, const std::string& plate) {
  std::string id;
  (void)testing::wait_until([&] {
    for (const NativeConnectReply& reply : native_poll_inbound(sessions)) {
      if (reply.plate_hex == plate) id = reply.session_id;
    }
    return !id.empty();
  }, kPatience, "the device to list the inbound session", testing::kWaitStep);
  return id;
}

// Reads and drops what the device sent until it ends the stream: true at end of stream or a reset,
// false when nothing more arrives within the patience. The end comes only after the bytes that
// were already queued, as TCP sends its FIN behind them.
bool ends_after_draining(int fd) {
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
    if (::poll(&entry, 1, kPatienceMs) != 1) return false;
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n == 0) return true;
    if (n < 0) return errno == ECONNRESET;
  }
}

TEST(NativeTransportNetns, ServesPrivateLoopbackAndLinkLocalSourcesOnly) {
  struct Case {
    std::string source;
    bool served;
  };
  const Case cases[] = {
      {"198.20.0.10", false},     {"100.64.0.1", false}, {"198.18.0.1", false},
      {"10.0.0.5", true},         {"192.168.7.7", true}, {"172.16.0.1", true},
      {"169.254.169.254", true},  {"127.0.0.1", true},
  };
  const Device device = open_device();
  std::size_t registered = 0;
  for (const Case& c : cases) {
    if (!c.served) {
      // A served connection would answer message 1 with message 2; a refused one ends with nothing.
      Initiator initiator(c.source, device.port);
      ASSERT_TRUE(initiator.connected()) << c.source;
      (void)initiator.open();  // may already meet the closed connection
      EXPECT_EQ(read_to_end(initiator.stream_fd()), "") << c.source;
      EXPECT_EQ(device.sessions->size(), registered) << c.source;
      continue;
    }
    auto link = handshake_from(c.source, device.port);
    ASSERT_TRUE(link.has_value()) << c.source << ": " << link.error();
    EXPECT_NE(wait_for_inbound(*device.sessions, native_plate_hex(link->handshake_hash)), "") << c.source;
    ++registered;
    EXPECT_EQ(device.sessions->size(), registered) << c.source;
  }
  EXPECT_EQ(native_poll_inbound(*device.sessions).size(), registered);
}

TEST(NativeTransportNetns, The17thHandshakeAtOnceIsClosedAtOnce) {
  const Device device = open_device();
  std::vector<Initiator> held;
  held.reserve(kMaxNativeHandshakes);
  for (std::size_t i = 0; i < kMaxNativeHandshakes; ++i) {
    // From several addresses, each within its share: 127.0.0.1, 127.0.0.2, … (all of 127/8 is
    // this namespace's loopback).
    const std::string source = "127.0.0." + std::to_string(1 + i / kMaxNativeHandshakesPerSource);
    held.emplace_back(source, device.port);
    ASSERT_TRUE(held.back().connected());
  }
  // From an address that has no handshake yet: only the limit of all handshakes refuses it.
  Initiator extra("10.0.0.5", device.port);
  ASSERT_TRUE(extra.connected());
  (void)extra.open();
  EXPECT_EQ(read_to_end(extra.stream_fd()), "");
  for (const Initiator& initiator : held) EXPECT_TRUE(still_open(initiator.fd()));
  EXPECT_EQ(device.sessions->size(), 0u);

  // The 16 were being served all along: each handshake completes and becomes a session.
  for (Initiator& initiator : held) {
    ASSERT_TRUE(initiator.open().has_value());
    auto link = initiator.finish();
    ASSERT_TRUE(link.has_value()) << link.error();
    EXPECT_NE(wait_for_inbound(*device.sessions, native_plate_hex(link->handshake_hash)), "");
  }
  EXPECT_EQ(device.sessions->size(), kMaxNativeHandshakes);
}

// One host opens many connections and sends nothing; it keeps a few handshakes, and a handshake
// from another address still completes and becomes a session.
TEST(NativeTransportNetns, AFloodFromOneAddressLeavesRoomForAHandshakeFromAnother) {
  constexpr std::size_t kFlood = 40;
  const Device device = open_device();
  std::vector<base::UniqueFd> flood;
  for (std::size_t i = 0; i < kFlood; ++i) {
    flood.push_back(connect_raw("192.168.7.7", device.port, "192.168.7.7"));
    ASSERT_TRUE(flood.back().valid()) << i;
  }

  auto link = handshake_from("10.0.0.5", device.port);
  ASSERT_TRUE(link.has_value()) << link.error();
  EXPECT_NE(wait_for_inbound(*device.sessions, native_plate_hex(link->handshake_hash)), "");

  // The flood came before that handshake, so the device had dealt with all of it: its share is
  // being served, the rest was closed at once.
  std::size_t served = 0;
  for (const base::UniqueFd& fd : flood) {
    if (still_open(fd.get())) {
      ++served;
    } else {
      EXPECT_EQ(read_to_end(fd.get()), "");
    }
  }
  EXPECT_EQ(served, kMaxNativeHandshakesPerSource);
}

TEST(NativeTransportNetns, AFailedWriteLeavesTheSessionDeadWithItsInboxReceivable) {
  const Device device = open_device({.wall_clock_ms = {}, .start_thread = {},
                                     .listen_on = net::ListenOn::AllIPv4,
                                     .timings = {.write_timeout = 200ms, .full_queue_wait = 250ms}});
  auto peer = handshake_from("10.0.0.5", device.port);
  ASSERT_TRUE(peer.has_value()) << peer.error();
  const std::string id = wait_for_inbound(*device.sessions, native_plate_hex(peer->handshake_hash));
  ASSERT_NE(id, "");
  ASSERT_TRUE(testing::write_message(*peer, Lane::Ops, "before").has_value());
  ASSERT_TRUE(testing::write_message(*peer, Lane::Presence, "here").has_value());
  ASSERT_TRUE(testing::wait_until([&] {
    return test_hook::inbox_counts(*device.sessions, id) == test_hook::InboxCounts{.reliable = 1, .presence = 1};
  }, kPatience, "the device's inbox to hold one ops and one presence message", testing::kWaitStep));

  // The peer reads nothing from here on: its buffers fill, and one whole frame cannot go out.
  const std::string big = base::base64_encode(std::string(kNativeMaxPayload, 'b'));
  Result<void> sent;
  for (int i = 0; i < 5'000 && sent.has_value(); ++i) sent = native_send(*device.sessions, id, "beam", big);
  ASSERT_FALSE(sent.has_value()) << "every send went through";
  EXPECT_EQ(sent.error(), net::io_timed_out().text);

  EXPECT_FALSE(test_hook::is_alive(*device.sessions, id));
  const Result<void> after = native_send(*device.sessions, id, "ops", "QQ==");
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error(), "session closed");
  EXPECT_TRUE(ends_after_draining(peer->stream.fd()));

  auto received = native_recv(*device.sessions, id);
  ASSERT_TRUE(received.has_value()) << received.error();
  ASSERT_EQ(received->size(), 2u);
  EXPECT_EQ((*received)[0].lane, Lane::Ops);
  EXPECT_EQ((*received)[0].payload, "before");
  EXPECT_EQ((*received)[1].lane, Lane::Presence);
  EXPECT_EQ((*received)[1].payload, "here");
}

TEST(NativeTransportNetns, ARefusedPumpStartLeavesNoSession) {
  const auto start_thread = [](std::string name, std::function<void()> body) -> Result<void> {
    if (name.starts_with("native-pump")) return fail("refused by the test");
    return base::start_named_thread(std::move(name), std::move(body));
  };
  const Device device = open_device({.wall_clock_ms = {}, .start_thread = start_thread,
                                     .listen_on = net::ListenOn::AllIPv4, .timings = {}});
  auto peer = handshake_from("192.168.7.7", device.port);
  ASSERT_TRUE(peer.has_value()) << peer.error();
  EXPECT_EQ(read_to_end(peer->stream.fd()), "");
  EXPECT_EQ(device.sessions->size(), 0u);
  EXPECT_TRUE(native_poll_inbound(*device.sessions).empty());
}

}  // namespace
}  // namespace zarvi::native_transport
