#include "shell/ipc_token.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zarvi::shell {

Result<IpcToken> IpcToken::generate() {
  std::array<std::uint8_t, 16> random{};
  std::size_t filled = 0;
  while (filled < random.size()) {
    const ssize_t n = ::getrandom(random.data() + filled, random.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("cannot read the random source: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(random.size() * 2);
  for (const std::uint8_t byte : random) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0f]);
  }
  return IpcToken(std::move(text));
}

bool IpcToken::matches(std::string_view candidate) const noexcept {
  if (text_.empty() || candidate.size() != text_.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    difference |= static_cast<unsigned char>(text_[i] ^ candidate[i]);
  }
  return difference == 0;
}

}  // namespace zarvi::shell
