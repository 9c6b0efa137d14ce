/*
 * Makes short codes by seeding a xorshift generator with the clock reading mixed with a
 * process-wide counter, then taking one letter per round.
 */
#include "nearby/nearby_random_code.h"

#include <atomic>
#include <chrono>

namespace zarvi::nearby {

namespace {

constexpr std::uint64_t kGoldenRatio = 0x9E3779B97F4A7C15ULL;

std::uint64_t clock_ns() {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return since_epoch.count() < 0 ? 0 : static_cast<std::uint64_t>(since_epoch.count());
}

std::uint64_t next_counter() {
  // Process-wide on purpose: codes made on different threads in the same nanosecond must differ.
  static std::atomic<std::uint64_t> counter{0};
  // The step is odd, so the counter runs through all 2^64 values before one repeats. Relaxed order
  // is enough, as only the atomic addition matters.
  return counter.fetch_add(kGoldenRatio, std::memory_order_relaxed);
}

}  // namespace

std::string nearby_code_from(std::uint64_t clock_ns, std::uint64_t counter, std::size_t length) {
  // A xorshift state of zero would stay zero for ever, so the lowest bit is forced on.
  std::uint64_t s = (clock_ns ^ counter) | 1;
  std::string code;
  code.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    s ^= s << 13;
    s ^= s >> 7;
    // The low five bits give 0 to 31, exactly the indices of the 32-letter alphabet.
    code.push_back(kNearbyCodeAlphabet[s & 31]);
    s ^= s << 17;
  }
  return code;
}

std::string nearby_random_code(std::size_t length) { return nearby_code_from(clock_ns(), next_counter(), length); }

}  // namespace zarvi::nearby
