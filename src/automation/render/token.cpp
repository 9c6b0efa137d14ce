#include "automation/render/token.h"

#include "base/random_token.h"
#include "base/terminate_handler.h"

namespace zarvi::automation::render {

namespace {

constexpr std::size_t kTokenBytes = 16;

}  // namespace

std::string new_token() {
  Result<std::string> token = base::random_hex_token(kTokenBytes);
  // Without a token the server cannot tell its clients from anyone else on the machine.
  if (!token) base::fatal("zarvi: the random source failed: " + token.error());
  return std::move(*token);
}

bool token_matches(std::string_view stored, std::string_view candidate) {
  return base::token_equals(stored, candidate);
}

}  // namespace zarvi::automation::render
