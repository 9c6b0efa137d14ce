// A 32-byte secret that is wiped when it is dropped or replaced.
#include "native_transport/noise/secret_key.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace zarvi::native_transport::noise {

// Holds the key bytes in place and cleanses them on destruction; a move copies them and then wipes
// the source, so the moved-from object holds zeros.
SecretKey::SecretKey(std::span<const std::uint8_t, kKeyLength> bytes) {
  std::ranges::copy(bytes, bytes_.begin());
}

SecretKey& SecretKey::operator=(const SecretKey& other) {
  if (this != &other) bytes_ = other.bytes_;
  return *this;
}

SecretKey::SecretKey(SecretKey&& other) noexcept : bytes_(other.bytes_) { other.wipe(); }

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept {
  // Without this check a self-move would wipe the key.
  if (this != &other) {
    bytes_ = other.bytes_;
    other.wipe();
  }
  return *this;
}

SecretKey::~SecretKey() { wipe(); }

void SecretKey::wipe() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

}  // namespace zarvi::native_transport::noise
