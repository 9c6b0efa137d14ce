/*
 * Builds the three wire messages by appending fixed JSON pieces around the variable values. Token
 * and nonce go through nearby_json_escape; the expiry is plain decimal digits and needs no
 * escaping.
 */
#include "nearby/nearby_message_text.h"

#include "base/hex.h"

namespace zarvi::nearby {

namespace {

// Ends just after the opening quotation mark of the kind, so the caller appends the kind and its
// closing mark.
constexpr std::string_view kHead = R"({"v":1,"kind":")";

}  // namespace

void nearby_json_escape(std::string_view text, std::string& out) {
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative without this cast, pass
    // the test below 0x20 and be escaped.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(base::kHexDigitsLower[byte >> 4]);
          out.push_back(base::kHexDigitsLower[byte & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
}

std::string nearby_invite_json(std::string_view token, std::uint64_t exp, std::string_view nonce) {
  std::string text = R"({"v":1,"kind":"invite","token":")";
  nearby_json_escape(token, text);
  text += R"(","exp":)";
  text += std::to_string(exp);
  text += R"(,"nonce":")";
  nearby_json_escape(nonce, text);
  text += "\"}";
  return text;
}

std::string nearby_reply_json(std::string_view token) {
  std::string text(kHead);
  text += "reply";
  text += '"';
  text += R"(,"token":")";
  nearby_json_escape(token, text);
  text += '"';
  text += '}';
  return text;
}

std::string nearby_decline_json() {
  std::string text(kHead);
  text += "decline";
  text += '"';
  text += '}';
  return text;
}

}  // namespace zarvi::nearby
