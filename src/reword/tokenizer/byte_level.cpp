// The GPT-2 table: printable Latin-1 bytes ('!'..'~', '¡'..'¬', '®'..'ÿ') keep their own code
// point; the other 68 bytes get 256, 257, … in byte order.
#include "reword/tokenizer/byte_level.h"

#include <array>

#include "base/utf8.h"

namespace zarvi::reword {
namespace {

constexpr bool keeps_own_code_point(unsigned byte) {
  return (byte >= 0x21 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xAC) || (byte >= 0xAE && byte <= 0xFF);
}

constexpr std::array<char32_t, 256> make_table() {
  std::array<char32_t, 256> table{};
  char32_t next = 256;
  // next advances only for bytes without a code point of their own. Bytes 0x00 to 0x20 are the
  // first 33 of these, so the space, 0x20, gets 256 + 32 = U+0120.
  for (unsigned byte = 0; byte < 256; ++byte) table[byte] = keeps_own_code_point(byte) ? byte : next++;
  return table;
}

constexpr std::array<char32_t, 256> kByteToCodePoint = make_table();

}  // namespace

std::string byte_level_encode(std::string_view bytes) {
  std::string out;
  // The highest code point in the table is 323, so no byte needs more than two bytes of UTF-8.
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) base::append_utf8(out, kByteToCodePoint[static_cast<unsigned char>(c)]);
  return out;
}

std::optional<unsigned char> byte_level_byte(char32_t code_point) {
  if (code_point < 256 && keeps_own_code_point(code_point)) return static_cast<unsigned char>(code_point);
  // Refuses a plain space, for example: it is below 256 but is spelled U+0120 in the alphabet. The
  // scan below then runs only for the 68 reassigned code points.
  if (code_point < 256 || code_point >= 256 + 68) return std::nullopt;
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (kByteToCodePoint[byte] == code_point) return static_cast<unsigned char>(byte);
  }
  return std::nullopt;
}

}  // namespace zarvi::reword
