#include "native_transport/native_lane.h"

#include <array>
#include <utility>

namespace zarvi::native_transport {

namespace {

constexpr std::array<std::pair<Lane, std::string_view>, 3> kLaneNames{{
    {Lane::Ops, "ops"},
    {Lane::Presence, "presence"},
    {Lane::Beam, "beam"},
}};

}  // namespace

Result<Lane> native_lane_from_name(std::string_view name) {
  for (const auto& [lane, lane_name] : kLaneNames) {
    if (name == lane_name) return lane;
  }
  return fail("unknown lane");
}

Result<Lane> native_lane_from_byte(std::uint8_t byte) {
  for (const auto& [lane, lane_name] : kLaneNames) {
    if (byte == native_lane_byte(lane)) return lane;
  }
  return fail("unknown lane byte");
}

std::string_view native_lane_name(Lane lane) {
  for (const auto& [known, name] : kLaneNames) {
    if (known == lane) return name;
  }
  // An enum value outside the three lanes can only come from a cast that skipped the parsers.
  std::unreachable();
}

}  // namespace zarvi::native_transport
