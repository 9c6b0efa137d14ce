/*
 * Makes random tokens as lowercase hex text and compares a candidate with the stored token.
 */
#include "automation/render_token.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "base/terminate_handler.h"

namespace zarvi::automation {

namespace {

void fill_random(std::span<unsigned char> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // A call may deliver fewer bytes than asked, so the loop resumes at done until the span is
    // full; a signal merely repeats the call.
    const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      base::fatal(std::string("zarvi: the random source failed: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void render_hex_encode(std::span<const unsigned char> bytes, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.reserve(out.size() + bytes.size() * 2);
  for (unsigned char byte : bytes) {
    // High half first, so 0xA7 becomes "a7"; the 16 bytes of a token give 32 characters.
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
  }
}

std::string render_new_token() {
  std::array<unsigned char, 16> bytes{};
  fill_random(bytes);
  std::string token;
  render_hex_encode(bytes, token);
  return token;
}

bool render_token_matches(std::string_view stored, std::string_view candidate) {
  // An empty stored token matches nothing, not even an empty candidate. Equal sizes also keep
  // candidate[i] in range below.
  if (stored.empty() || stored.size() != candidate.size()) return false;
  // volatile keeps the compiler from turning the fold into an early-exit comparison.
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    difference = difference | static_cast<unsigned char>(stored[i] ^ candidate[i]);
  }
  return difference == 0;
}

}  // namespace zarvi::automation
