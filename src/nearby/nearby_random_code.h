// Short random codes for advert instance names, exchange ids and nonces: identifiers, not secrets.
// Each character comes from a 32-letter alphabet through a xorshift generator seeded by the wall
// clock and a process-wide counter, so two codes made in the same nanosecond still differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarvi::nearby {

inline constexpr std::string_view kNearbyCodeAlphabet = "abcdefghijklmnopqrstuvwxyz234567";

// `length` characters from kNearbyCodeAlphabet. Safe on any thread; takes no lock.
[[nodiscard]] std::string nearby_random_code(std::size_t length);

// The generator itself: the code that a clock reading (nanoseconds since the epoch) and the
// counter's value before its addition give.
[[nodiscard]] std::string nearby_code_from(std::uint64_t clock_ns, std::uint64_t counter, std::size_t length);

}  // namespace zarvi::nearby
