// The published Noise_XX_25519_ChaChaPoly_BLAKE2s vectors, read from the shared data at test time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "native_transport/noise/builder.h"

namespace zarvi::native_transport::noise {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes two digits at a time, so "0aff" gives {0x0a, 0xff} and "" gives no bytes. With the bound i
// + 1 < size a last unpaired digit is not read.
Bytes from_hex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// A wrong length fails the test but does not stop this function. The resize then pads with zeros
// or cuts, so that the fixed-length span stays inside the vector.
SecretKey key_from_hex(const std::string& hex) {
  auto bytes = from_hex(hex);
  EXPECT_EQ(bytes.size(), kKeyLength);
  bytes.resize(kKeyLength);
  return SecretKey(std::span<const std::uint8_t, kKeyLength>(bytes.data(), kKeyLength));
}

// Sets up one side from the vector's fields with the prefix init_ or resp_. The ephemeral key,
// normally random, is fixed to the published one; without that the handshake bytes would differ on
// each run and could not be compared with the vector.
HandshakeState build(const nlohmann::json& vector, Role role) {
  const char* side = role == Role::Initiator ? "init" : "resp";
  auto params = parse_protocol_name(vector.at("protocol_name").get<std::string>());
  EXPECT_TRUE(params.has_value());
  Builder builder(*params);
  auto prologue = from_hex(vector.at(std::string(side) + "_prologue").get<std::string>());
  builder.local_private_key(key_from_hex(vector.at(std::string(side) + "_static").get<std::string>()))
      .prologue(prologue)
      .fixed_ephemeral_for_testing(key_from_hex(vector.at(std::string(side) + "_ephemeral").get<std::string>()));
  auto state = role == Role::Initiator ? builder.build_initiator() : builder.build_responder();
  EXPECT_TRUE(state.has_value()) << state.error();
  return std::move(*state);
}

TEST(NoiseVectors, EveryPublishedVectorIsReproducedByteForByte) {
  const std::filesystem::path path =
      std::filesystem::path(ZARVI_SOURCE_DIR) / "tests/fixtures/noise/noise-xx-25519-chachapoly-blake2s.json";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "missing Noise vectors: " << path;
  const auto vectors = nlohmann::json::parse(in).at("vectors");
  ASSERT_FALSE(vectors.empty());

  for (std::size_t v = 0; v < vectors.size(); ++v) {
    const auto& vector = vectors[v];
    SCOPED_TRACE("vector " + std::to_string(v));
    auto initiator = build(vector, Role::Initiator);
    auto responder = build(vector, Role::Responder);
    const auto& messages = vector.at("messages");
    // Three handshake messages and at least one transport message, so that the loop from 3 below
    // runs.
    ASSERT_GT(messages.size(), 3u);

    // Both buffers serve every message at full size. What they hold past the returned length is
    // left over from earlier messages, so each comparison copies out just that prefix.
    Bytes buffer(kMaxMessageLength);
    Bytes payload(kMaxMessageLength);
    for (std::size_t m = 0; m < 3; ++m) {
      SCOPED_TRACE("handshake message " + std::to_string(m));
      // The initiator writes messages 0 and 2 and the responder message 1, which completes the XX
      // pattern.
      auto& writer = m % 2 == 0 ? initiator : responder;
      auto& reader = m % 2 == 0 ? responder : initiator;
      const auto expected_payload = from_hex(messages[m].at("payload").get<std::string>());
      auto written = writer.write_message(expected_payload, buffer);
      ASSERT_TRUE(written.has_value()) << written.error();
      EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + *written),
                from_hex(messages[m].at("ciphertext").get<std::string>()));
      auto read = reader.read_message(std::span(buffer).first(*written), payload);
      ASSERT_TRUE(read.has_value()) << read.error();
      EXPECT_EQ(Bytes(payload.begin(), payload.begin() + *read), expected_payload);
    }
    EXPECT_EQ(initiator.handshake_hash(), responder.handshake_hash());
    // Not every published vector states the hash.
    if (vector.contains("handshake_hash")) {
      const auto expected_hash = from_hex(vector.at("handshake_hash").get<std::string>());
      EXPECT_EQ(Bytes(initiator.handshake_hash().begin(), initiator.handshake_hash().end()), expected_hash);
    }

    // The handshake states are moved from here, so anything needed from them, such as the hash,
    // has to be read before this step.
    auto initiator_transport = std::move(initiator).into_transport();
    auto responder_transport = std::move(responder).into_transport();
    ASSERT_TRUE(initiator_transport.has_value() && responder_transport.has_value());
    // The index runs on from the handshake, so message 3 comes from the responder. Noise counts a
    // nonce up by one per message in each direction: leaving a message out or changing the order
    // would make the later ciphertexts differ.
    for (std::size_t m = 3; m < messages.size(); ++m) {
      SCOPED_TRACE("transport message " + std::to_string(m));
      // Every message, handshake or transport, alternates from the initiator's side.
      auto& sender = m % 2 == 0 ? *initiator_transport : *responder_transport;
      auto& receiver = m % 2 == 0 ? *responder_transport : *initiator_transport;
      const auto expected_payload = from_hex(messages[m].at("payload").get<std::string>());
      auto written = sender.encrypt(expected_payload, buffer);
      ASSERT_TRUE(written.has_value()) << written.error();
      EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + *written),
                from_hex(messages[m].at("ciphertext").get<std::string>()));
      auto read = receiver.decrypt(std::span(buffer).first(*written), payload);
      ASSERT_TRUE(read.has_value()) << read.error();
      EXPECT_EQ(Bytes(payload.begin(), payload.begin() + *read), expected_payload);
    }
  }
}

}  // namespace
}  // namespace zarvi::native_transport::noise
