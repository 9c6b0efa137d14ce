// BLAKE2s-256 and the HMAC and HKDF that "The Noise Protocol Framework" (revision 34, section
// 4.3) builds on it.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "base/result.h"
#include "native_transport/noise/secret_key.h"

namespace zarvi::native_transport::noise {

inline constexpr std::size_t kHashLength = 32;
inline constexpr std::size_t kBlockLength = 64;

using Digest = std::array<std::uint8_t, kHashLength>;

// HASH(part_1 || part_2 || …).
[[nodiscard]] Result<Digest> blake2s(std::initializer_list<std::span<const std::uint8_t>> parts);

// HMAC-HASH(key, data) with a key of HASHLEN bytes.
[[nodiscard]] Result<SecretKey> hmac_blake2s(const SecretKey& key,
                                             std::initializer_list<std::span<const std::uint8_t>> data);

struct HkdfOutput {
  SecretKey first;
  SecretKey second;
};

// HKDF(chaining_key, input_key_material, 2).
[[nodiscard]] Result<HkdfOutput> hkdf2(const SecretKey& chaining_key,
                                       std::span<const std::uint8_t> input_key_material);

}  // namespace zarvi::native_transport::noise
