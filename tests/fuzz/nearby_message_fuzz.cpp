// Fuzzes the nearby exchange's message check: the input is a received frame body. The check gives
// a message or one of its own texts; a message that passes, written again as the exchange writes
// it, reads back as the same message; a body that the strict reader takes and a general JSON
// reader takes as well holds the same fields in both.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_check.h"
#include "nearby/nearby_message.h"
#include "nearby/nearby_message_text.h"
#include "nearby/nearby_wire.h"

namespace {

using namespace zarvi::nearby;

void check_written_again(const NearbyMessage& message) {
  std::string text;
  if (const auto* invite = std::get_if<NearbyInvite>(&message)) {
    text = nearby_invite_json(invite->token, invite->exp, invite->nonce);
  } else if (const auto* reply = std::get_if<NearbyReply>(&message)) {
    text = nearby_reply_json(reply->token);
  } else {
    text = nearby_decline_json();
  }
  const auto again = nearby_parse_message(text);
  if (text.size() > kNearbyFrameLimit) {
    ZARVI_FUZZ_CHECK(!again && again.error() == "message too large");
    return;
  }
  ZARVI_FUZZ_CHECK(again.has_value());
  ZARVI_FUZZ_CHECK(*again == message);
}

void check_same_fields(const Wire& wire, std::string_view body) {
  const auto json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return;  // invalid UTF-8 or a lone surrogate inside a skipped value
  if (json.is_array()) {
    ZARVI_FUZZ_CHECK(json.size() == 5);
    ZARVI_FUZZ_CHECK(json[0] == wire.v && json[1] == wire.kind);
    return;
  }
  ZARVI_FUZZ_CHECK(json.is_object());
  ZARVI_FUZZ_CHECK(json.at("v") == wire.v);
  ZARVI_FUZZ_CHECK(json.at("kind") == wire.kind);
  const auto optional_text = [&](const char* key, const std::optional<std::string>& field) {
    if (!json.contains(key) || json[key].is_null()) {
      ZARVI_FUZZ_CHECK(!field);
    } else {
      ZARVI_FUZZ_CHECK(field && json[key] == *field);
    }
  };
  optional_text("token", wire.token);
  optional_text("nonce", wire.nonce);
  if (!json.contains("exp") || json["exp"].is_null()) {
    ZARVI_FUZZ_CHECK(!wire.exp);
  } else {
    ZARVI_FUZZ_CHECK(wire.exp && json["exp"] == *wire.exp);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto message = nearby_parse_message(body);
  if (message) {
    check_written_again(*message);
  } else {
    constexpr std::string_view kMessages[] = {
        "message too large", "unparseable message", "unsupported message version", "unknown message kind",
        "missing token",     "token out of range",  "missing nonce",               "nonce out of range",
        "missing exp"};
    ZARVI_FUZZ_CHECK(std::ranges::find(kMessages, message.error()) != std::end(kMessages));
  }
  if (const auto wire = nearby_wire_from_slice(body)) check_same_fields(*wire, body);
  return 0;
}
