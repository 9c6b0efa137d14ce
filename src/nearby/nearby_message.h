// An exchange message after its checks: an invite (token, nonce, expiry), a reply (token) or a
// decline. The check's error texts are the exchange's own; the inviting side shows them to the
// user unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"

namespace zarvi::nearby {

// The largest frame body, read or written, and the largest token of a message.
inline constexpr std::size_t kNearbyFrameLimit = 131'072;
inline constexpr std::size_t kNearbyMaxNonce = 128;

struct NearbyInvite {
  std::string token;
  std::string nonce;
  std::uint64_t exp = 0;  // milliseconds since 1970-01-01 UTC
  friend bool operator==(const NearbyInvite&, const NearbyInvite&) = default;
};

struct NearbyReply {
  std::string token;
  friend bool operator==(const NearbyReply&, const NearbyReply&) = default;
};

struct NearbyDecline {
  friend bool operator==(const NearbyDecline&, const NearbyDecline&) = default;
};

using NearbyMessage = std::variant<NearbyInvite, NearbyReply, NearbyDecline>;

// The token of a message: "missing token", or "token out of range" outside 1 to 131,072 bytes.
[[nodiscard]] Result<std::string> nearby_check_token(std::optional<std::string> token);

// "message too large", "unparseable message", "unsupported message version", "unknown message
// kind", "missing nonce", "nonce out of range", the token's texts, "missing exp"; the first
// failing check decides.
[[nodiscard]] Result<NearbyMessage> nearby_parse_message(std::string_view body);

}  // namespace zarvi::nearby
