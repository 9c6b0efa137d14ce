// Fuzzes reading a Noise XX handshake message. The first input byte picks the message (1, 2 or 3);
// the rest is that message as it arrives, read by a side that has genuinely exchanged the messages
// before it. Keys are fixed so that every run of an input goes the same way. A message is either
// refused, after which the handshake takes nothing more, or read with a payload shorter than the
// message and the remote static key known where the pattern carries it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "native_transport/noise/builder.h"

namespace {

using namespace zarvi::native_transport::noise;

SecretKey fixed_key(std::uint8_t fill) {
  std::array<std::uint8_t, kKeyLength> bytes{};
  bytes.fill(fill);
  return SecretKey(bytes);
}

HandshakeState build(Role role) {
  static const std::uint8_t kPrologue[] = {'f', 'u', 'z', 'z'};
  Builder builder(*parse_protocol_name("Noise_XX_25519_ChaChaPoly_BLAKE2s"));
  builder.local_private_key(fixed_key(role == Role::Initiator ? 1 : 2))
      .prologue(kPrologue)
      .fixed_ephemeral_for_testing(fixed_key(role == Role::Initiator ? 3 : 4));
  auto state = role == Role::Initiator ? builder.build_initiator() : builder.build_responder();
  ZARVI_FUZZ_CHECK(state.has_value());
  return std::move(*state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t message_index = data[0] % 3;
  const std::span<const std::uint8_t> message(data + 1, size - 1);

  auto initiator = build(Role::Initiator);
  auto responder = build(Role::Responder);
  std::vector<std::uint8_t> scratch(1024);
  for (std::size_t m = 0; m < message_index; ++m) {
    auto& sender = m % 2 == 0 ? initiator : responder;
    auto& receiver = m % 2 == 0 ? responder : initiator;
    auto written = sender.write_message({}, scratch);
    ZARVI_FUZZ_CHECK(written.has_value());
    std::vector<std::uint8_t> wire(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(*written));
    ZARVI_FUZZ_CHECK(receiver.read_message(wire, scratch).has_value());
  }

  auto& reader = message_index % 2 == 0 ? responder : initiator;
  std::vector<std::uint8_t> payload(message.size() + 1);
  auto read = reader.read_message(message, payload);
  if (!read) {
    ZARVI_FUZZ_CHECK(!read.error().empty());
    ZARVI_FUZZ_CHECK(!reader.read_message(message, payload).has_value());
    ZARVI_FUZZ_CHECK(!std::move(reader).into_transport().has_value());
    return 0;
  }
  ZARVI_FUZZ_CHECK(*read + kKeyLength <= message.size());
  ZARVI_FUZZ_CHECK(reader.remote_static().has_value() == (message_index > 0));
  ZARVI_FUZZ_CHECK(reader.is_finished() == (message_index == 2));
  return 0;
}
