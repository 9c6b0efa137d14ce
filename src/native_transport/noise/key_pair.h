// A static or ephemeral X25519 key pair; the private half is wiped when dropped.
#pragma once

#include "base/result.h"
#include "native_transport/noise/secret_key.h"

namespace zarvi::native_transport::noise {

struct KeyPair {
  SecretKey private_key;
  PublicKey public_key{};
};

// A fresh key pair from the operating system's random source.
[[nodiscard]] Result<KeyPair> generate_key_pair();

[[nodiscard]] Result<KeyPair> key_pair_from_private(const SecretKey& private_key);

}  // namespace zarvi::native_transport::noise
