// The XX handshake between two of our own states, and the failures each side must report.
#include <gtest/gtest.h>

#include <vector>

#include "native_transport/noise/builder.h"

namespace zarvi::native_transport::noise {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Both sides must use the same prologue. Noise mixes it into the handshake hash, so differing ones
// would make the first encrypted part fail to open.
const Bytes kPrologue{'z', 'a', 'r', 'v', 'i'};

// Keeps each static key pair beside the state built from it, so a test can compare the key a side
// has learned with the real one.
struct Pair {
  KeyPair initiator_static;
  KeyPair responder_static;
  HandshakeState initiator;
  HandshakeState responder;
};

HandshakeState build(const KeyPair& key, Role role) {
  // In the XX pattern neither side knows the other's static key beforehand; both are sent during
  // the handshake. The name is a constant, so the parsed value is used without a check.
  Builder builder(*parse_protocol_name("Noise_XX_25519_ChaChaPoly_BLAKE2s"));
  builder.local_private_key(key.private_key).prologue(kPrologue);
  auto state = role == Role::Initiator ? builder.build_initiator() : builder.build_responder();
  EXPECT_TRUE(state.has_value()) << state.error();
  return std::move(*state);
}

Pair fresh_pair() {
  auto initiator_static = generate_key_pair();
  auto responder_static = generate_key_pair();
  EXPECT_TRUE(initiator_static && responder_static);
  auto initiator = build(*initiator_static, Role::Initiator);
  auto responder = build(*responder_static, Role::Responder);
  return Pair{*initiator_static, *responder_static, std::move(initiator), std::move(responder)};
}

// The sender's next handshake message with an empty payload, as it goes on the wire.
Bytes write(HandshakeState& sender) {
  Bytes buffer(1024);
  auto written = sender.write_message({}, buffer);
  EXPECT_TRUE(written.has_value()) << written.error();
  // Cut to the bytes written, because the receiver takes the whole buffer as the message. A failed
  // write gives an empty message.
  buffer.resize(written.value_or(0));
  return buffer;
}

void read(HandshakeState& receiver, const Bytes& message) {
  Bytes payload(1024);
  auto read = receiver.read_message(message, payload);
  // An ASSERT in a helper leaves only the helper, so the calling test goes on after a failure
  // here.
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, 0u);
}

// The three XX messages in their fixed order: initiator, responder, initiator. Each must be read
// before the other side may write the next.
void finish(Pair& pair) {
  read(pair.responder, write(pair.initiator));
  read(pair.initiator, write(pair.responder));
  read(pair.responder, write(pair.initiator));
}

TEST(NoiseHandshake, BothSidesAgreeAndLearnTheOtherStaticKey) {
  auto pair = fresh_pair();
  EXPECT_FALSE(pair.initiator.remote_static().has_value());
  EXPECT_FALSE(pair.responder.remote_static().has_value());

  auto message1 = write(pair.initiator);
  EXPECT_EQ(message1.size(), 32u);
  read(pair.responder, message1);
  auto message2 = write(pair.responder);
  // 32 bytes of ephemeral key, 48 for the encrypted static key with its tag, and 16 for the tag of
  // the empty payload. Message 1 is a bare ephemeral key, and message 3 has no ephemeral key, so
  // it takes 48 + 16 = 64.
  EXPECT_EQ(message2.size(), 96u);
  read(pair.initiator, message2);
  EXPECT_EQ(pair.initiator.remote_static(), pair.responder_static.public_key);
  // The responder's key travels in message 2 and the initiator's in message 3, so at this point
  // only the initiator knows its peer.
  EXPECT_FALSE(pair.responder.remote_static().has_value());
  auto message3 = write(pair.initiator);
  EXPECT_EQ(message3.size(), 64u);
  read(pair.responder, message3);
  EXPECT_EQ(pair.responder.remote_static(), pair.initiator_static.public_key);

  EXPECT_TRUE(pair.initiator.is_finished());
  // Equal hashes are what give both ends of a session the same plate.
  EXPECT_EQ(pair.initiator.handshake_hash(), pair.responder.handshake_hash());
  EXPECT_NE(pair.initiator.handshake_hash(), fresh_pair().initiator.handshake_hash());
}

TEST(NoiseHandshake, TransportCarriesMessagesBothWaysAndRefusesAWrongTag) {
  auto pair = fresh_pair();
  finish(pair);
  // The conversion consumes the handshake state, hence the moves.
  auto initiator = std::move(pair.initiator).into_transport();
  auto responder = std::move(pair.responder).into_transport();
  ASSERT_TRUE(initiator.has_value() && responder.has_value());

  Bytes buffer(kMaxMessageLength);
  Bytes plain(kMaxMessageLength);
  const Bytes hello{1, 'h', 'i'};
  auto sent = initiator->encrypt(hello, buffer);
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(*sent, hello.size() + 16);
  Bytes message(buffer.begin(), buffer.begin() + *sent);

  Bytes forged = message;
  // The tag is at the end of the message, so this flips one bit of the tag and leaves the
  // ciphertext as it was.
  forged.back() ^= 0x01;
  auto refused = responder->decrypt(forged, plain);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "decryption failed: wrong tag");

  // The failed attempt used up no nonce: the genuine message still opens.
  auto opened = responder->decrypt(message, plain);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + *opened), hello);

  // The way back has its own key and nonce count, so the traffic above does not affect it. An
  // empty message is nothing but its tag.
  auto back = responder->encrypt(Bytes{}, buffer);
  ASSERT_TRUE(back.has_value());
  auto opened_back = initiator->decrypt(std::span(buffer).first(*back), plain);
  ASSERT_TRUE(opened_back.has_value()) << opened_back.error();
  EXPECT_EQ(*opened_back, 0u);
}

TEST(NoiseHandshake, TransportMessagesOutOfOrderDoNotOpen) {
  auto pair = fresh_pair();
  finish(pair);
  auto sender = std::move(pair.initiator).into_transport();
  auto receiver = std::move(pair.responder).into_transport();
  Bytes first(64), second(64), plain(64);
  first.resize(*sender->encrypt(Bytes{1, 'a'}, first));
  second.resize(*sender->encrypt(Bytes{1, 'b'}, second));
  // The second message was sealed with nonce 1 while the receiver is still at 0. The failure
  // leaves it at 0, so the first message opens, then the second, and the replay meets nonce 2.
  EXPECT_FALSE(receiver->decrypt(second, plain).has_value());
  EXPECT_TRUE(receiver->decrypt(first, plain).has_value());
  EXPECT_TRUE(receiver->decrypt(second, plain).has_value());
  EXPECT_FALSE(receiver->decrypt(second, plain).has_value()) << "a replay must not open";
}

TEST(NoiseHandshake, StepsOutOfTurnAreRefused) {
  auto pair = fresh_pair();
  Bytes buffer(1024);
  // These refusals must leave both states usable, even the conversion called on a moved state,
  // because the same pair finishes its handshake below.
  EXPECT_EQ(pair.responder.write_message({}, buffer).error(), "not our turn to write");
  EXPECT_EQ(pair.initiator.read_message(Bytes(32), buffer).error(), "not our turn to read");
  EXPECT_EQ(std::move(pair.initiator).into_transport().error(), "handshake not finished");
  finish(pair);
  EXPECT_EQ(pair.responder.write_message({}, buffer).error(), "handshake already finished");
}

TEST(NoiseHandshake, TruncatedOrTamperedHandshakeMessagesFailAndEndTheHandshake) {
  struct Case {
    std::size_t message;  // 0, 1 or 2
    std::size_t keep;     // bytes kept of that message
    bool flip_last;
    std::string_view error;
  };
  // The lengths stop just short of where a part ends. Message 2 has its ephemeral key up to byte
  // 32, the static key up to 80 and the payload tag up to 96; message 3 has the static key up to
  // 48 and the tag up to 64.
  const Case cases[] = {
      {0, 0, false, "message too short"},
      {0, 31, false, "message too short"},
      {1, 31, false, "message too short"},
      {1, 32, false, "message too short"},
      {1, 79, false, "message too short"},
      {1, 95, false, "message too short"},
      {1, 96, true, "decryption failed: wrong tag"},
      {2, 47, false, "message too short"},
      {2, 63, false, "message too short"},
      {2, 64, true, "decryption failed: wrong tag"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("message " + std::to_string(c.message + 1) + " keeping " + std::to_string(c.keep));
    auto pair = fresh_pair();
    // Delivers the earlier messages undamaged. Even indexes come from the initiator, so for
    // message index 2 this runs one message each way, and the initiator then writes the one to be
    // damaged.
    for (std::size_t m = 0; m < c.message; ++m) {
      auto& sender = m % 2 == 0 ? pair.initiator : pair.responder;
      auto& receiver = m % 2 == 0 ? pair.responder : pair.initiator;
      read(receiver, write(sender));
    }
    auto& sender = c.message % 2 == 0 ? pair.initiator : pair.responder;
    auto& receiver = c.message % 2 == 0 ? pair.responder : pair.initiator;
    auto message = write(sender);
    message.resize(c.keep);
    if (c.flip_last) message.back() ^= 0x80;
    Bytes payload(1024);
    auto result = receiver.read_message(message, payload);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
    // A failed handshake stays failed, unlike the transport, where a genuine message still opens
    // after a forged one.
    EXPECT_EQ(receiver.read_message(message, payload).error(), "handshake already failed");
    // With a flipped last byte only the payload tag is wrong and the static key's own tag still
    // holds, yet the key must not be given out.
    EXPECT_FALSE(receiver.remote_static().has_value()) << "only a whole authenticated message tells the key";
  }
}

TEST(NoiseHandshake, MessageLengthIsLimitedTo65535Bytes) {
  auto pair = fresh_pair();
  Bytes buffer(kMaxMessageLength + 64);
  // Message 1 adds a 32-byte key to the payload: 65535 - 31 + 32 is 65536, one byte over the
  // limit.
  EXPECT_EQ(pair.initiator.write_message(Bytes(kMaxMessageLength - 31), buffer).error(), "message too long");
  EXPECT_EQ(pair.responder.read_message(Bytes(kMaxMessageLength + 1), buffer).error(), "message too long");

  auto fit = fresh_pair();
  // One byte less than the 32 that message 1 needs.
  Bytes small(31);
  EXPECT_EQ(fit.initiator.write_message({}, small).error(), "output buffer too small");

  auto done = fresh_pair();
  finish(done);
  auto sender = std::move(done.initiator).into_transport();
  auto receiver = std::move(done.responder).into_transport();
  Bytes plain(kMaxMessageLength);
  // The largest plaintext that fits: 65519 bytes and a 16-byte tag make exactly 65535. One byte
  // more is refused below.
  auto largest = sender->encrypt(Bytes(kMaxMessageLength - 16, 7), buffer);
  ASSERT_TRUE(largest.has_value()) << largest.error();
  EXPECT_EQ(*largest, kMaxMessageLength);
  EXPECT_TRUE(receiver->decrypt(std::span(buffer).first(*largest), plain).has_value());
  EXPECT_EQ(sender->encrypt(Bytes(kMaxMessageLength - 15), buffer).error(), "message too long");
  EXPECT_EQ(receiver->decrypt(Bytes(kMaxMessageLength + 1), plain).error(), "message too long");
  // Shorter than a tag, so it cannot be a sealed message.
  EXPECT_EQ(receiver->decrypt(Bytes(15), plain).error(), "message too short");
  // 20 bytes and the tag need 36, one more than this buffer has.
  Bytes short_out(35);
  EXPECT_EQ(sender->encrypt(Bytes(20), short_out).error(), "output buffer too small");
}

}  // namespace
}  // namespace zarvi::native_transport::noise
