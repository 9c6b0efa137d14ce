// X25519 on OpenSSL: the public key of a private key, and the shared secret of a key pair.
#pragma once

#include "base/result.h"
#include "native_transport/noise/secret_key.h"

namespace zarvi::native_transport::noise {

[[nodiscard]] Result<PublicKey> x25519_public_key(const SecretKey& private_key);

// OpenSSL refuses a peer key of small order (an all-zero result); that is an error here too.
[[nodiscard]] Result<SecretKey> x25519_shared_secret(const SecretKey& private_key,
                                                     std::span<const std::uint8_t, kKeyLength> peer);

}  // namespace zarvi::native_transport::noise
