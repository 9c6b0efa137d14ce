// Builds the minimal perfect hash of the asset index: for a list of distinct keys, a seed and one
// pilot per bucket such that every key lands in a slot of its own (see context/asset_index_hash.h
// for the lookup side). Buckets are placed largest first, each with the smallest pilot that finds
// free slots for all its keys.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace zarvi::catalog_gen {

struct PerfectHash {
  std::uint64_t seed = 0;
  std::vector<std::uint32_t> pilots;    // one per bucket
  std::vector<std::uint32_t> slot_of;   // slot_of[i] is the slot of keys[i]
};

// Fails for a repeated key (no hash can tell equal keys apart).
[[nodiscard]] Result<PerfectHash> build_perfect_hash(std::span<const std::string> keys);

}  // namespace zarvi::catalog_gen
