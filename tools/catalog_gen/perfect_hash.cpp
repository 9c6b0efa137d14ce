// Hash-and-displace construction of the asset index's perfect hash.
#include "catalog_gen/perfect_hash.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_set>

#include "context/asset_index_hash.h"

namespace zarvi::catalog_gen {

namespace {

// About four keys per bucket keeps the pilots small and the search short even with no spare slot.
constexpr std::size_t kKeysPerBucket = 4;
// A bucket that finds no pilot this far is unlucky with its seed: start over with the next seed.
constexpr std::uint32_t kPilotLimit = 1u << 24;
constexpr int kSeedAttempts = 64;

// Needs at least one key, and distinct ones: equal keys share a hash and would collide under each
// pilot. On false, `out` is half filled; the next attempt resets it.
bool try_seed(std::span<const std::string> keys, std::uint64_t seed, PerfectHash& out) {
  const std::size_t n = keys.size();
  // Rounds up, so 9 keys give (9 + 3) / 4 = 3 buckets.
  const std::size_t bucket_count = std::max<std::size_t>(1, (n + kKeysPerBucket - 1) / kKeysPerBucket);
  std::vector<std::uint64_t> hashes(n);
  std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) {
    hashes[i] = context::asset_key_hash(keys[i], seed);
    buckets[context::asset_bucket_of(hashes[i], bucket_count)].push_back(static_cast<std::uint32_t>(i));
  }
  std::vector<std::uint32_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  // Stability keeps equally large buckets in index order, so the same keys produce the same pilots
  // on each run.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return buckets[a].size() > buckets[b].size(); });

  std::vector<bool> taken(n, false);
  out.seed = seed;
  out.pilots.assign(bucket_count, 0);
  out.slot_of.assign(n, 0);
  std::vector<std::size_t> slots;
  for (const std::uint32_t b : order) {
    const auto& members = buckets[b];
    // Sizes descend in this order, so the rest are empty too and keep pilot 0.
    if (members.empty()) break;
    bool placed = false;
    for (std::uint32_t pilot = 0; pilot < kPilotLimit && !placed; ++pilot) {
      slots.clear();
      placed = true;
      for (const std::uint32_t key : members) {
        const std::size_t slot = context::asset_slot_of(hashes[key], pilot, n);
        // `taken` holds the slots of buckets already placed, `slots` those claimed by this bucket
        // under the current pilot. Marking `taken` only once the whole bucket fits means a
        // rejected pilot leaves nothing to undo.
        if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
          placed = false;
          break;
        }
        slots.push_back(slot);
      }
      if (placed) {
        out.pilots[b] = pilot;
        // Slots were pushed in member order, so slots[k] belongs to members[k].
        for (std::size_t k = 0; k < members.size(); ++k) {
          taken[slots[k]] = true;
          out.slot_of[members[k]] = static_cast<std::uint32_t>(slots[k]);
        }
      }
    }
    if (!placed) return false;
  }
  return true;
}

}  // namespace

Result<PerfectHash> build_perfect_hash(std::span<const std::string> keys) {
  // The views point into the strings of `keys`, which outlive this set.
  std::unordered_set<std::string_view> seen;
  for (const std::string& key : keys) {
    if (!seen.insert(key).second) return fail("the key " + key + " occurs twice");
  }
  PerfectHash hash;
  // An empty list yields seed 0 and no pilots, not the single bucket try_seed would create.
  if (keys.empty()) return hash;
  std::uint64_t seed = 0x5a617276ULL;
  // Seeds follow a fixed sequence with unsigned wraparound, so retries are repeatable as well.
  for (int attempt = 0; attempt < kSeedAttempts; ++attempt, seed = seed * 0x9e3779b97f4a7c15ULL + 1) {
    if (try_seed(keys, seed, hash)) return hash;
  }
  return fail("no perfect hash found for " + std::to_string(keys.size()) + " keys");
}

}  // namespace zarvi::catalog_gen
