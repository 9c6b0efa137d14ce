/*
 * Turns a frame body into a typed message, checking size, form and version before the fields that
 * its kind requires.
 */
#include "nearby/nearby_message.h"

#include <utility>

#include "nearby/nearby_wire.h"

namespace zarvi::nearby {

Result<std::string> nearby_check_token(std::optional<std::string> token) {
  if (!token) return fail("missing token");
  if (token->empty() || token->size() > kNearbyFrameLimit) return fail("token out of range");
  return std::move(*token);
}

Result<NearbyMessage> nearby_parse_message(std::string_view body) {
  if (body.size() > kNearbyFrameLimit) return fail("message too large");
  Result<Wire> wire = nearby_wire_from_slice(body);
  if (!wire) return fail("unparseable message");
  // Checked ahead of the kind, so that kinds and fields are read by the rules of version 1 only.
  if (wire->v != 1) return fail("unsupported message version");

  if (wire->kind == "reply") {
    std::string token = ZARVI_TRY(nearby_check_token(std::move(wire->token)));
    return NearbyReply{.token = std::move(token)};
  }
  // A token, nonce or expiry sent along with a decline is ignored.
  if (wire->kind == "decline") return NearbyDecline{};
  if (wire->kind == "invite") {
    // The order of checks decides which error is reported: an invite with neither nonce nor token
    // fails with "missing nonce".
    if (!wire->nonce) return fail("missing nonce");
    if (wire->nonce->empty() || wire->nonce->size() > kNearbyMaxNonce) return fail("nonce out of range");
    std::string token = ZARVI_TRY(nearby_check_token(std::move(wire->token)));
    if (!wire->exp) return fail("missing exp");
    return NearbyInvite{.token = std::move(token), .nonce = std::move(*wire->nonce), .exp = *wire->exp};
  }
  return fail("unknown message kind");
}

}  // namespace zarvi::nearby
