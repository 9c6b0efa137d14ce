// The transport state after a finished handshake: one cipher state for sending and one for
// receiving, each with its own counter nonce.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "native_transport/noise/cipher_state.h"

namespace zarvi::native_transport::noise {

// A Noise message, handshake or transport, is at most this long, tag included.
inline constexpr std::size_t kMaxMessageLength = 65535;

class TransportState {
 public:
  TransportState(CipherState sending, CipherState receiving)
      : sending_(std::move(sending)), receiving_(std::move(receiving)) {}

  // Plaintext in, message with its 16-byte tag out; the message length back.
  [[nodiscard]] Result<std::size_t> encrypt(std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out);
  // Message in, plaintext out; the plaintext length back. A wrong tag fails and uses up no nonce.
  [[nodiscard]] Result<std::size_t> decrypt(std::span<const std::uint8_t> message, std::span<std::uint8_t> out);

 private:
  CipherState sending_;
  CipherState receiving_;
};

}  // namespace zarvi::native_transport::noise
