// The plaintext of one native transport message: the lane byte, then the payload (0 or more
// bytes). A Noise transport message is at most 65,535 bytes including its 16-byte tag, which leaves
// 65,518 bytes of payload; the Noise encrypt step is what refuses more.
//
// Opening a received transport frame is: decrypt the body, then read lane and payload from the
// plaintext. The decrypt step is the caller's (it holds the session's transport state and lock), so
// it comes in as a callable and this file stays free of the Noise implementation.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "native_transport/native_lane.h"

namespace zarvi::native_transport {

inline constexpr std::size_t kNativeMaxNoiseMessage = 65'535;
inline constexpr std::size_t kNativeTagSize = 16;
inline constexpr std::size_t kNativeMaxPayload = kNativeMaxNoiseMessage - kNativeTagSize - 1;

struct NativeMessage {
  Lane lane;
  std::string payload;

  friend bool operator==(const NativeMessage&, const NativeMessage&) = default;
};

// The lane byte followed by the payload, as it goes into the encrypt step.
[[nodiscard]] std::string native_plaintext(Lane lane, std::string_view payload);

// Lane and a copy of the payload; "unknown lane byte" for an empty plaintext or a first byte that
// is no lane. A plaintext of only the lane byte gives an empty payload.
[[nodiscard]] Result<NativeMessage> native_open_plaintext(std::string_view plaintext);

// Decrypts `message` into `out` (as long as the message, zero-filled) and gives the plaintext
// length, or the Noise implementation's error text.
using NativeDecrypt = std::function<Result<std::size_t>(std::string_view message, std::span<char> out)>;

// Opens one transport frame body: "noise decrypt: {e}" when `decrypt` fails, otherwise what
// native_open_plaintext gives for the plaintext it reported.
[[nodiscard]] Result<NativeMessage> native_open_frame(const NativeDecrypt& decrypt, std::string_view body);

}  // namespace zarvi::native_transport
