// The XX pattern as a table of messages.
#include "native_transport/noise/xx_pattern.h"

namespace zarvi::native_transport::noise {

namespace {

constexpr std::array kMessage1{Token::E};
constexpr std::array kMessage2{Token::E, Token::EE, Token::S, Token::ES};
constexpr std::array kMessage3{Token::S, Token::SE};

}  // namespace

std::span<const Token> xx_message_tokens(std::size_t index) {
  switch (index) {
    case 0: return kMessage1;
    case 1: return kMessage2;
    case 2: return kMessage3;
    default: return {};
  }
}

}  // namespace zarvi::native_transport::noise
