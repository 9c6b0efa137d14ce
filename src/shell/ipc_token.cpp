/*
 * Draws a new token through random_hex_token, whose failure generate passes on, and leaves the
 * comparison to token_equals.
 */
#include "shell/ipc_token.h"

#include "base/random_token.h"

namespace zarvi::shell {

namespace {

constexpr std::size_t kTokenBytes = 16;

}  // namespace

Result<IpcToken> IpcToken::generate() { return IpcToken(ZARVI_TRY(base::random_hex_token(kTokenBytes))); }

bool IpcToken::matches(std::string_view candidate) const noexcept { return base::token_equals(text_, candidate); }

}  // namespace zarvi::shell
