/*
 * Puts the lane byte in front of a payload for sending; on receipt it decrypts a frame body and
 * splits the lane byte off again.
 */
#include "native_transport/native_plaintext.h"

namespace zarvi::native_transport {

std::string native_plaintext(Lane lane, std::string_view payload) {
  std::string plaintext;
  plaintext.reserve(1 + payload.size());
  plaintext.push_back(static_cast<char>(native_lane_byte(lane)));
  plaintext.append(payload);
  return plaintext;
}

Result<NativeMessage> native_open_plaintext(std::string_view plaintext) {
  if (plaintext.empty()) return fail("unknown lane byte");
  const Lane lane = ZARVI_TRY(native_lane_from_byte(static_cast<std::uint8_t>(plaintext.front())));
  return NativeMessage{.lane = lane, .payload = std::string(plaintext.substr(1))};
}

Result<NativeMessage> native_open_frame(const NativeDecrypt& decrypt, std::string_view body) {
  std::string plaintext(body.size(), '\0');
  auto length = decrypt(body, plaintext);
  if (!length) return fail("noise decrypt: " + std::move(length).error());
  // The length comes from another module; a value past the buffer would read out of bounds.
  if (*length > plaintext.size()) return fail("noise decrypt: plaintext longer than its message");
  // The buffer is as long as the body, tag included: a 22-byte body holds 6 bytes of plaintext,
  // one for the lane and 5 of payload. The unused rest must not be taken for payload.
  plaintext.resize(*length);
  return native_open_plaintext(plaintext);
}

}  // namespace zarvi::native_transport
