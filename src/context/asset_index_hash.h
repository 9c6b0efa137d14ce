// The perfect-hash function of the asset index, shared by the build-time generator and the
// lookup: the key is hashed once (a 64-bit multiply-xorshift hash over 8-byte words), the high
// bits pick a bucket, and the bucket's pilot, mixed with the same hash, picks the slot. The
// generator chose every pilot so that each key lands in a slot of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zarvi::context {

[[nodiscard]] inline std::uint64_t asset_key_hash(std::string_view key, std::uint64_t seed) noexcept {
  constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ULL;
  constexpr int kShift = 47;
  std::uint64_t h = seed ^ (key.size() * kMul);
  const char* p = key.data();
  std::size_t left = key.size();
  for (; left >= 8; left -= 8, p += 8) {
    std::uint64_t k;
    std::memcpy(&k, p, 8);
    k *= kMul;
    k ^= k >> kShift;
    k *= kMul;
    h ^= k;
    h *= kMul;
  }
  if (left > 0) {
    std::uint64_t tail = 0;
    std::memcpy(&tail, p, left);
    h ^= tail;
    h *= kMul;
  }
  h ^= h >> kShift;
  h *= kMul;
  h ^= h >> kShift;
  return h;
}

// Maps a 64-bit value onto [0, n) by its high bits (no division).
[[nodiscard]] inline std::size_t asset_fast_range(std::uint64_t value, std::size_t n) noexcept {
  return static_cast<std::size_t>((static_cast<unsigned __int128>(value) * n) >> 64);
}

[[nodiscard]] inline std::size_t asset_bucket_of(std::uint64_t hash, std::size_t buckets) noexcept {
  return asset_fast_range(hash, buckets);
}

[[nodiscard]] inline std::size_t asset_slot_of(std::uint64_t hash, std::uint32_t pilot,
                                               std::size_t slots) noexcept {
  // splitmix64's finaliser spreads keys of one bucket (whose high bits agree) over all slots.
  std::uint64_t z = hash ^ ((pilot + 1ULL) * 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  return asset_fast_range(z, slots);
}

}  // namespace zarvi::context
