// X25519 key pairs: 32 random bytes as the private key (X25519 clamps it), its public key.
#include "native_transport/noise/key_pair.h"

#include "base/random_token.h"
#include "native_transport/noise/x25519.h"

namespace zarvi::native_transport::noise {

Result<KeyPair> generate_key_pair() {
  SecretKey private_key;
  ZARVI_TRY(base::random_fill(private_key.mutable_bytes()));
  return key_pair_from_private(private_key);
}

Result<KeyPair> key_pair_from_private(const SecretKey& private_key) {
  auto public_key = ZARVI_TRY(x25519_public_key(private_key));
  return KeyPair{.private_key = private_key, .public_key = public_key};
}

}  // namespace zarvi::native_transport::noise
