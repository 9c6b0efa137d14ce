// Both sides of the native handshake over real loopback connections: a finished handshake gives
// both ends the same plate and working transport states; the responder refuses bad commitments and
// a key that differs from the committed one; the initiator refuses unknown peers and addresses
// outside private network space.
#include "native_transport/native_handshake.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "base/local_network_address.h"
#include "native_transport/native_frame.h"
#include "native_transport/native_plaintext.h"
#include "native_transport/native_plate.h"
#include "native_transport/noise/builder.h"
#include "nearby/nearby_test_hook.h"
#include "platform/net/tcp_connect.h"
#include "platform/net/tcp_listener.h"

namespace zarvi::native_transport {
namespace {

namespace net = platform::net;
using namespace std::chrono_literals;

// Listens on the loopback interface at port 0, so the system picks a free port and the tests read
// it back with listener.port(). respond() captures this object by pointer, so it must stay in
// place and outlive the future. Declaring the Loopback before the responder ensures that, since
// the future is destroyed first and its destructor waits for the thread.
struct Loopback {
  net::TcpListener listener;

  // A failed bind throws, which fails the test.
  static Loopback open() { return Loopback{net::TcpListener::bind(net::ListenOn::Loopback, 0).value()}; }

  // The responder's answer for the next connection, run on a thread of its own.
  std::future<Result<NativeLink>> respond() {
    // The launch policy matters: a deferred task would run only at get(), while the initiator, on
    // the calling thread, would already be waiting for an answer.
    return std::async(std::launch::async, [this]() -> Result<NativeLink> {
      // The deadline ends the wait when a test never connects, so get() returns an error instead
      // of blocking for good.
      auto accepted = listener.accept(net::deadline_after(30s));
      if (!accepted) return fail("accept failed");
      // The stream is moved into the handshake, so the connection now belongs to that call and
      // then to the link it returns.
      return native_accept_handshake(std::move(*accepted));
    });
  }

  struct Ends {
    NativeLink initiator;
    NativeLink accepted;
  };

  // Both ends of one handshake with peer-1 of `nearby`, which listens here; nothing (the failure
  // reported) where either end failed.
  std::optional<Ends> handshake(nearby::Nearby& nearby) {
    // The responder has to be running before native_initiate, which carries out its whole exchange
    // on this thread and returns only when that is finished or has failed.
    auto responder = respond();
    Result<NativeLink> initiator = native_initiate(nearby, "peer-1");
    Result<NativeLink> accepted = responder.get();
    // The streamed error() is evaluated only when the expectation fails, so it is not called on a
    // result that holds a link.
    EXPECT_TRUE(initiator.has_value()) << initiator.error();
    EXPECT_TRUE(accepted.has_value()) << accepted.error();
    // EXPECT_TRUE lets the function go on after a failure, so both results are tested again before
    // they are dereferenced.
    if (!initiator || !accepted) return std::nullopt;
    return Ends{.initiator = std::move(*initiator), .accepted = std::move(*accepted)};
  }

  // Opens a bare connection with no handshake on it, for tests that write the initiator's frames
  // by hand.
  net::TcpStream connect() {
    auto stream = net::connect_tcp(*base::IpAddress::parse("127.0.0.1"), listener.port(), net::deadline_after(10s));
    EXPECT_TRUE(stream.has_value());
    return std::move(*stream);
  }
};

// The address must be a valid literal, because the parse result is dereferenced unchecked. The
// port and address are stored as given, which lets tests describe peers that native_initiate has
// to refuse.
std::shared_ptr<nearby::Nearby> nearby_with_peer(const std::string& address, std::uint16_t transport_port) {
  auto nearby = nearby::Nearby::create();
  nearby::test_hook::insert_peer(*nearby, "peer-1",
                                 nearby::NearbyPeer{.name = "Desk", .kind = 'd',
                                                    .address = *base::IpAddress::parse(address),
                                                    .exchange_port = 1, .transport_port = transport_port});
  return nearby;
}

// A link that was expected to fail but succeeded reads as "ok", so the comparison fails with a
// plain message and error() is not asked of a success.
std::string error_of(const Result<NativeLink>& link) { return link ? "ok" : link.error(); }

// Encrypts the plaintext as it stands, so the caller supplies the lane byte. The buffer has 16
// extra bytes for the authentication tag: 6 bytes of plaintext need 22. The transport state counts
// its messages, so they must be opened in the order they were sealed.
std::string seal(noise::TransportState& transport, std::string_view plaintext) {
  std::string out(plaintext.size() + 16, '\0');
  auto length = transport.encrypt({reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()},
                                  {reinterpret_cast<std::uint8_t*>(out.data()), out.size()});
  EXPECT_TRUE(length.has_value());
  out.resize(length.value_or(0));
  return out;
}

TEST(NativeHandshake, BothEndsShareOnePlateAndTalkInTransportMode) {
  Loopback loopback = Loopback::open();
  const auto nearby = nearby_with_peer("127.0.0.1", loopback.listener.port());
  std::optional<Loopback::Ends> ends = loopback.handshake(*nearby);
  ASSERT_TRUE(ends.has_value());
  NativeLink& initiator = ends->initiator;
  NativeLink& accepted = ends->accepted;

  const std::string plate = native_plate_hex(initiator.handshake_hash);
  // 64 hex digits spell out a 32-byte hash.
  EXPECT_EQ(plate.size(), 64u);
  EXPECT_EQ(plate, native_plate_hex(accepted.handshake_hash));

  // The length 6 is the lane byte plus the five letters of "hello". A payload starting with a hex
  // digit, such as "beam", would be swallowed by the \x01 escape and would need a split literal.
  const std::string sealed = seal(initiator.transport, std::string("\x01hello", 6));
  auto opened = native_open_frame(
      [&](std::string_view message, std::span<char> out) {
        return accepted.transport.decrypt({reinterpret_cast<const std::uint8_t*>(message.data()), message.size()},
                                           {reinterpret_cast<std::uint8_t*>(out.data()), out.size()});
      },
      sealed);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(opened->lane, Lane::Ops);
  EXPECT_EQ(opened->payload, "hello");

  // A second connection between the same two devices has a plate of its own.
  const std::optional<Loopback::Ends> again = loopback.handshake(*nearby);
  ASSERT_TRUE(again.has_value());
  // Each handshake uses fresh ephemeral keys, and these enter the hash, so the same two peers get
  // a different plate.
  EXPECT_NE(native_plate_hex(again->initiator.handshake_hash), plate);
}

// Asks the kernel for the socket's own setting instead of relying on what the stream remembers. A
// failed query is reported and leaves the value 0, which reads as false.
bool sends_at_once(const net::TcpStream& stream) {
  int value = 0;
  socklen_t length = sizeof value;
  EXPECT_EQ(::getsockopt(stream.fd(), IPPROTO_TCP, TCP_NODELAY, &value, &length), 0);
  return value != 0;
}

TEST(NativeHandshake, BothEndsSendEachFrameAtOnce) {
  // Every frame is one write answered by the peer: held back by Nagle's algorithm, each would wait
  // for the peer's delayed acknowledgement.
  Loopback loopback = Loopback::open();
  const auto nearby = nearby_with_peer("127.0.0.1", loopback.listener.port());
  std::optional<Loopback::Ends> ends = loopback.handshake(*nearby);
  ASSERT_TRUE(ends.has_value());
  NativeLink& initiator = ends->initiator;
  NativeLink& accepted = ends->accepted;
  EXPECT_TRUE(sends_at_once(initiator.stream));
  EXPECT_TRUE(sends_at_once(accepted.stream));

  const struct {
    net::SmallWrites mode;
    bool at_once;
  } modes[] = {{net::SmallWrites::Coalesced, false}, {net::SmallWrites::Immediate, true}};
  // Switching the option off first proves that sends_at_once can answer false; otherwise the two
  // checks above would pass even if it reported true for every socket.
  for (const auto& m : modes) {
    ASSERT_TRUE(initiator.stream.set_small_writes(m.mode).has_value());
    EXPECT_EQ(sends_at_once(initiator.stream), m.at_once);
  }
}

TEST(NativeHandshake, ResponderRefusesBadCommitments) {
  const struct {
    std::size_t length;
    const char* error;
  } cases[] = {
      {31, "invalid static commitment"},
      {33, "invalid static commitment"},
      {5'000, "handshake frame length out of range"},
  };
  // 31 and 33 lie on either side of the 32-byte key length and pass the frame limit, while 5000 is
  // refused for its frame length before the commitment is looked at. Each case gets its own
  // listener and connection.
  for (const auto& c : cases) {
    Loopback loopback = Loopback::open();
    auto responder = loopback.respond();
    net::TcpStream client = loopback.connect();
    std::string frame(4, '\0');
    // Writes the length as four bytes, highest first: 5000 is 0x1388, giving 00 00 13 88.
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>(c.length >> (24 - 8 * i));
    // At most 64 body bytes follow, so for 5000 the responder must refuse on the header alone;
    // waiting for the whole body would leave it short of data.
    frame.append(std::min<std::size_t>(c.length, 64), 'k');
    ASSERT_TRUE(client.write_all(frame, net::deadline_after(10s)).has_value());
    EXPECT_EQ(error_of(responder.get()), c.error) << c.length;
  }
}

TEST(NativeHandshake, ResponderRefusesAKeyOtherThanTheCommittedOne) {
  Loopback loopback = Loopback::open();
  auto responder = loopback.respond();
  net::TcpStream client = loopback.connect();

  // Commits to one key, then authenticates another in message 3.
  auto params = noise::parse_protocol_name(kNativeProtocolName);
  ASSERT_TRUE(params.has_value());
  const noise::Builder keys(*params);
  const noise::KeyPair committed = *keys.generate_keypair();
  const noise::KeyPair used = *keys.generate_keypair();
  const std::string commitment(reinterpret_cast<const char*>(committed.public_key.data()), 32);
  ASSERT_TRUE(native_write_handshake_frame(client, commitment, net::kNoDeadline).has_value());
  noise::Builder builder(*params);
  // The prologue is the committed key although the private key belongs to the other pair. Both
  // sides mix the prologue into the handshake hash, so it has to agree for the exchange to get as
  // far as the key comparison.
  builder.local_private_key(used.private_key).prologue(committed.public_key);
  noise::HandshakeState handshake = *builder.build_initiator();
  // One buffer serves all three messages, which works because each is sent or processed before the
  // next overwrites it.
  std::array<std::uint8_t, 1024> scratch{};
  // The initiator writes messages 1 and 3 and reads message 2. Its static key travels in message
  // 3, so the responder can notice the mismatch only after the full exchange.
  for (int message = 1; message <= 3; ++message) {
    if (message == 2) {
      auto body = native_read_handshake_frame(client, net::deadline_after(10s));
      ASSERT_TRUE(body.has_value()) << body.error();
      ASSERT_TRUE(handshake.read_message({reinterpret_cast<const std::uint8_t*>(body->data()), body->size()}, scratch));
      continue;
    }
    auto length = handshake.write_message({}, scratch);
    ASSERT_TRUE(length.has_value());
    ASSERT_TRUE(native_write_handshake_frame(client, {reinterpret_cast<const char*>(scratch.data()), *length},
                                             net::kNoDeadline));
  }
  EXPECT_EQ(error_of(responder.get()), "static commitment mismatch");
}

TEST(NativeHandshake, InitiatorRefusesWhatItCannotOrMustNotReach) {
  std::uint16_t unused_port = 0;
  {
    // The inner scope closes the listener, leaving a port number that was valid a moment ago but
    // has nothing listening on it.
    Loopback closed = Loopback::open();
    unused_port = closed.listener.port();
  }

  EXPECT_EQ(error_of(native_initiate(*nearby::Nearby::create(), "peer-1")), "that device is not nearby");
  // A known peer with transport port 0 gets the same answer as an unknown one.
  EXPECT_EQ(error_of(native_initiate(*nearby_with_peer("127.0.0.1", 0), "peer-1")), "that device is not nearby");
  // The port is nonzero here, so the refusal comes from the address and not from the port.
  EXPECT_EQ(error_of(native_initiate(*nearby_with_peer("198.20.0.10", 4000), "peer-1")),
            "refusing to connect to a non-private address");
  EXPECT_EQ(error_of(native_initiate(*nearby_with_peer("127.0.0.1", unused_port), "peer-1")),
            "could not reach that device");
}

TEST(LocalNetworkAddress, AcceptsOnlyPrivateLoopbackAndLinkLocalRanges) {
  const struct {
    const char* address;
    bool accepted;
  } cases[] = {
      {"10.0.0.1", true},         {"127.0.0.1", true},    {"172.15.255.255", false}, {"172.16.0.0", true},
      {"172.31.255.255", true},   {"172.32.0.0", false},  {"169.254.1.1", true},     {"169.253.1.1", false},
      {"192.168.0.1", true},      {"192.169.0.1", false}, {"100.64.0.1", false},     {"0.0.0.0", false},
      {"8.8.8.8", false},         {"fe80::1", true},      {"febf::1", true},         {"fec0::1", false},
      {"fd00::1", true},          {"fc00::1", true},      {"fe00::1", false},        {"::1", true},
      {"::2", false},             {"::", false},          {"::ffff:192.168.1.1", false},
  };
  for (const auto& c : cases) {
    const auto address = base::IpAddress::parse(c.address);
    ASSERT_TRUE(address.has_value()) << c.address;
    EXPECT_EQ(base::is_local_network_address(*address), c.accepted) << c.address;
  }
}

}  // namespace
}  // namespace zarvi::native_transport
