// The lane of a native transport message: the first byte of its plaintext, and the name the page
// uses for it. Ops and beam messages are kept in order; presence keeps only the newest.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace zarvi::native_transport {

enum class Lane : std::uint8_t {
  Ops = 1,
  Presence = 2,
  Beam = 3,
};

// "ops", "presence" or "beam" exactly (case-sensitive, not trimmed); anything else "unknown lane".
[[nodiscard]] Result<Lane> native_lane_from_name(std::string_view name);

// Bytes 1 to 3; anything else "unknown lane byte".
[[nodiscard]] Result<Lane> native_lane_from_byte(std::uint8_t byte);

[[nodiscard]] std::string_view native_lane_name(Lane lane);

[[nodiscard]] constexpr std::uint8_t native_lane_byte(Lane lane) { return static_cast<std::uint8_t>(lane); }

}  // namespace zarvi::native_transport
