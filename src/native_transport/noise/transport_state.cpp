// Transport messages with the length limit of "The Noise Protocol Framework".
#include "native_transport/noise/transport_state.h"

#include "native_transport/noise/chacha_poly.h"

namespace zarvi::native_transport::noise {

Result<std::size_t> TransportState::encrypt(std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out) {
  // The tag has to fit as well, so the longest plaintext is 65535 - 16 = 65519 bytes.
  if (plaintext.size() > kMaxMessageLength - kTagLength) return fail("message too long");
  return sending_.encrypt_with_ad({}, plaintext, out);
}

Result<std::size_t> TransportState::decrypt(std::span<const std::uint8_t> message, std::span<std::uint8_t> out) {
  if (message.size() > kMaxMessageLength) return fail("message too long");
  // Exactly 16 bytes pass, being the tag of an empty plaintext. Both length checks run before the
  // cipher is called, so a message refused here leaves its nonce alone.
  if (message.size() < kTagLength) return fail("message too short");
  return receiving_.decrypt_with_ad({}, message, out);
}

}  // namespace zarvi::native_transport::noise
