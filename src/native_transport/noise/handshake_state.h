// HandshakeState of "The Noise Protocol Framework" for the XX pattern: the messages in turn, the remote
// static key once received, the handshake hash, and the switch into transport mode.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/result.h"
#include "native_transport/noise/key_pair.h"
#include "native_transport/noise/symmetric_state.h"
#include "native_transport/noise/transport_state.h"
#include "native_transport/noise/xx_pattern.h"

namespace zarvi::native_transport::noise {

enum class Role { Initiator, Responder };

class HandshakeState {
 public:
  // `fixed_ephemeral` exists for the published test vectors only (see Builder).
  [[nodiscard]] static Result<HandshakeState> create(std::string_view protocol_name, Role role,
                                                     KeyPair local_static, std::span<const std::uint8_t> prologue,
                                                     std::optional<KeyPair> fixed_ephemeral);

  // Payload in, message out into `out`; the message length back.
  [[nodiscard]] Result<std::size_t> write_message(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out);
  // Message in, payload out into `payload_out`; the payload length back. After a failure the
  // handshake cannot go on.
  [[nodiscard]] Result<std::size_t> read_message(std::span<const std::uint8_t> message,
                                                 std::span<std::uint8_t> payload_out);

  [[nodiscard]] std::optional<PublicKey> remote_static() const { return remote_static_; }
  [[nodiscard]] const Digest& handshake_hash() const { return symmetric_.handshake_hash(); }
  [[nodiscard]] bool is_finished() const;

  [[nodiscard]] Result<TransportState> into_transport() &&;

 private:
  HandshakeState(SymmetricState symmetric, Role role, KeyPair local_static, std::optional<KeyPair> fixed_ephemeral)
      : symmetric_(std::move(symmetric)),
        role_(role),
        local_static_(std::move(local_static)),
        fixed_ephemeral_(std::move(fixed_ephemeral)) {}

  [[nodiscard]] bool our_turn_to_write() const;
  [[nodiscard]] Result<void> mix_dh(const KeyPair& own, const std::optional<PublicKey>& remote);
  [[nodiscard]] Result<void> mix_token_dh(Token token);
  [[nodiscard]] Result<std::size_t> write_tokens(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out);
  [[nodiscard]] Result<std::size_t> read_tokens(std::span<const std::uint8_t> message,
                                                std::span<std::uint8_t> payload_out);

  SymmetricState symmetric_;
  Role role_;
  KeyPair local_static_;
  std::optional<KeyPair> fixed_ephemeral_;
  std::optional<KeyPair> local_ephemeral_;
  std::optional<PublicKey> remote_static_;
  std::optional<PublicKey> remote_ephemeral_;
  std::size_t next_message_ = 0;
  bool failed_ = false;
};

}  // namespace zarvi::native_transport::noise
