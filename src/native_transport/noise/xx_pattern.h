// The XX handshake pattern: -> e; <- e, ee, s, es; -> s, se.
#pragma once

#include <array>
#include <span>

namespace zarvi::native_transport::noise {

enum class Token { E, S, EE, ES, SE, SS };

// The tokens of message `index` (0-based); even messages are the initiator's.
[[nodiscard]] std::span<const Token> xx_message_tokens(std::size_t index);

inline constexpr std::size_t kXxMessageCount = 3;

}  // namespace zarvi::native_transport::noise
