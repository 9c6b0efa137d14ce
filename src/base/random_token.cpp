/*
 * Fills buffers with random bytes, writes bytes as hex and compares tokens without stopping at the
 * first difference. A hex token is made by filling a temporary buffer and encoding it, and a
 * failure of the source is passed on before any text is made.
 */
#include "base/random_token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/hex.h"

namespace zarvi::base {

Result<void> random_fill(std::span<unsigned char> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      // A signal interrupted the call before it delivered bytes, so the same range is asked for
      // again.
      if (errno == EINTR) continue;
      return fail(std::string("cannot read the random source: ") + std::strerror(errno));
    }
    // A call may deliver fewer bytes than asked for; the next one continues after them.
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<std::string> random_hex_token(std::size_t byte_count) {
  std::vector<unsigned char> bytes(byte_count);
  ZARVI_TRY(random_fill(bytes));
  std::string text;
  hex_encode_lower(bytes, text);
  return text;
}

void hex_encode_lower(std::span<const unsigned char> bytes, std::string& out) {
  out.reserve(out.size() + bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    out.push_back(kHexDigitsLower[byte >> 4]);
    out.push_back(kHexDigitsLower[byte & 0x0F]);
  }
}

bool token_equals(std::string_view expected, std::string_view candidate) noexcept {
  // Without the first test, two empty strings would fold to no difference and count as equal.
  if (expected.empty() || expected.size() != candidate.size()) return false;
  // volatile keeps the compiler from turning the fold into an early-exit comparison.
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference = difference | static_cast<unsigned char>(expected[i] ^ candidate[i]);
  }
  return difference == 0;
}

}  // namespace zarvi::base
