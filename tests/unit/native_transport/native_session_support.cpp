/*
 * Builds a pair of session registries that talk over loopback, and gives tests direct access to
 * the frames between them. Opening a pair starts the responder's listener first, because the port
 * it returns goes into the initiator's nearby table, where a later connect finds it. Both ways of
 * connecting then poll the responder until it lists a session with the same plate, which is how
 * the two ends of one connection are matched. The frame helpers work on a raw link and advance its
 * cipher state, so frames must be read in the order they were sent.
 */
#include "native_session_support.h"

#include <gtest/gtest.h>

#include <span>
#include <thread>
#include <utility>

#include "native_transport/native_frame.h"
#include "native_transport/native_listener.h"
#include "native_transport/native_plaintext.h"
#include "native_transport/native_plate.h"
#include "nearby/nearby_test_hook.h"

namespace zarvi::native_transport::testing {

namespace net = platform::net;
using namespace std::chrono_literals;

NativeEnvironment loopback_environment() {
  NativeEnvironment environment;
  environment.listen_on = net::ListenOn::Loopback;
  return environment;
}

LoopbackPair LoopbackPair::open(NativeEnvironment responder_environment, NativeEnvironment initiator_environment) {
  LoopbackPair pair{.responder = NativeSessions::create(std::move(responder_environment)),
                    .initiator = NativeSessions::create(std::move(initiator_environment)),
                    .nearby = nearby::Nearby::create()};
  // Comes before the peer is inserted, which needs this port. If listening fails the test is
  // marked failed and the peer gets port 0.
  const auto port = native_listen(pair.responder);
  EXPECT_TRUE(port.has_value()) << port.error();
  nearby::test_hook::insert_peer(*pair.nearby, kPeerId,
                                 nearby::NearbyPeer{.name = "Desk",
                                                    .kind = 'd',
                                                    .address = *base::IpAddress::parse("127.0.0.1"),
                                                    .exchange_port = 1,
                                                    .transport_port = port.value_or(0)});
  return pair;
}

namespace {

// The responder's inbound session with this plate, once polling lists it.
std::string inbound_with_plate(NativeSessions& responder, const std::string& plate) {
  std::string id;
  // Polls until the plate turns up, since the responder registers its end on its own thread and
  // may lag behind the initiator. On a timeout the id comes back empty, so callers can check for
  // that.
  const bool listed = wait_until([&] {
    for (const NativeConnectReply& reply : native_poll_inbound(responder)) {
      if (reply.plate_hex == plate) id = reply.session_id;
    }
    return !id.empty();
  }, kWaitLimit, "the responder to list the session", kWaitStep);
  EXPECT_TRUE(listed) << "the responder never listed the session";
  return id;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

LoopbackPair::Ids LoopbackPair::connect() {
  auto reply = native_connect(*initiator, *nearby, kPeerId);
  EXPECT_TRUE(reply.has_value()) << reply.error();
  if (!reply) return {};
  return Ids{.initiator_id = reply->session_id,
             .responder_id = inbound_with_plate(*responder, reply->plate_hex),
             .plate = reply->plate_hex};
}

LoopbackPair::Raw LoopbackPair::connect_raw() {
  auto link = native_initiate(*nearby, kPeerId);
  EXPECT_TRUE(link.has_value()) << link.error();
  // Taken before the link is moved into the result below.
  std::string plate = native_plate_hex(link->handshake_hash);
  return Raw{.link = std::move(*link), .responder_id = inbound_with_plate(*responder, plate)};
}

Result<void> write_plaintext(NativeLink& link, std::string_view plaintext, std::chrono::milliseconds limit) {
  // Room for a four-byte length, the ciphertext and its tag. Encryption writes straight into the
  // part after the length.
  std::string frame(4 + plaintext.size() + kNativeTagSize, '\0');
  const std::span<std::uint8_t> sealed{reinterpret_cast<std::uint8_t*>(frame.data() + 4), frame.size() - 4};
  const std::size_t length = ZARVI_TRY(link.transport.encrypt(bytes_of(plaintext), sealed));
  // The length goes out big-endian and does not count its own four bytes: 300 becomes 0, 1 and 44
  // after a leading 0.
  for (std::size_t i = 0; i < 4; ++i) frame[i] = static_cast<char>((length >> (24 - 8 * i)) & 0xFF);
  frame.resize(4 + length);
  auto written = link.stream.write_all(frame, net::deadline_after(limit));
  if (!written) return fail(written.error().text);
  return {};
}

Result<void> write_message(NativeLink& link, Lane lane, std::string_view payload, std::chrono::milliseconds limit) {
  return write_plaintext(link, native_plaintext(lane, payload), limit);
}

Result<NativeMessage> read_message(NativeLink& link) {
  const std::string body = ZARVI_TRY(native_read_frame(link.stream, net::deadline_after(kWaitLimit)));
  // Adapts the char buffers of the frame code to the byte spans of the cipher. It holds the link
  // by reference, so it must not outlive this call.
  const NativeDecrypt decrypt = [&](std::string_view message, std::span<char> out) {
    return link.transport.decrypt(bytes_of(message), {reinterpret_cast<std::uint8_t*>(out.data()), out.size()});
  };
  return native_open_frame(decrypt, body);
}

std::vector<std::pair<std::string, std::string>> lanes_and_payloads(const std::vector<NativeInboundMessage>& messages) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const NativeInboundMessage& message : messages) {
    out.emplace_back(std::string(native_lane_name(message.lane)), message.payload);
  }
  return out;
}

}  // namespace zarvi::native_transport::testing
