// The per-process secret that guards command calls. WebKit sends no Origin header on requests of
// a custom scheme, and a page of another origin can still POST to ours (its answer is opaque, but
// the command would run), so a call counts only when it carries this token, which the shell
// injects into the frames of the application origin and no others. It is never logged.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::shell {

// The request header that carries the token.
inline constexpr std::string_view kIpcTokenHeader = "zarvi-ipc-token";

class IpcToken {
 public:
  // 16 bytes of the operating system's random source, as 32 lower-case hex digits.
  [[nodiscard]] static Result<IpcToken> generate();
  [[nodiscard]] static IpcToken from_text(std::string text) { return IpcToken(std::move(text)); }

  [[nodiscard]] std::string_view text() const noexcept { return text_; }

  // Compares in time independent of where the texts differ.
  [[nodiscard]] bool matches(std::string_view candidate) const noexcept;

 private:
  explicit IpcToken(std::string text) : text_(std::move(text)) {}

  std::string text_;
};

}  // namespace zarvi::shell
