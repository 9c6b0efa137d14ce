/*
 * Converts bytes to base64 text and back, with both directions working on 24-bit groups: three
 * bytes on one side, four six-bit symbols on the other. The encoding functions all go through one
 * append routine that sizes the string once and writes in place. The two decoders share a lookup
 * table but differ in strictness: one insists on whole, padded groups, while the other gathers
 * symbols across skipped characters.
 */
#include "base/base64.h"

#include <array>

namespace zarvi::base {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotInAlphabet = -1;

constexpr std::array<int, 256> make_decode_table() {
  std::array<int, 256> table{};
  // Filled first because 0 is a real value, that of "A"; an unset entry would otherwise decode as
  // that letter.
  table.fill(kNotInAlphabet);
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}

constexpr std::array<int, 256> kDecode = make_decode_table();

// Writes the text of `size` bytes at `out`, which has room for base64_encoded_size(size).
void encode_into(const std::uint8_t* data, std::size_t size, char* out) {
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // The first byte lands in the top bits: "Man" is 0x4D616E, which splits into 19, 22, 5 and 46,
    // giving "TWFu".
    const std::uint32_t group = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    *out++ = kAlphabet[(group >> 18) & 63];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = kAlphabet[(group >> 6) & 63];
    *out++ = kAlphabet[group & 63];
  }
  if (const std::size_t left = size - i; left > 0) {
    // Missing bytes count as zero bits, and data[i + 1] is read only when it exists. "M" gives
    // "TQ==" and "Ma" gives "TWE=".
    const std::uint32_t group = (std::uint32_t{data[i]} << 16) | (left == 2 ? std::uint32_t{data[i + 1]} << 8 : 0);
    *out++ = kAlphabet[(group >> 18) & 63];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    *out++ = '=';
  }
}

void append(std::string& out, const std::uint8_t* data, std::size_t size) {
  const std::size_t start = out.size();
  const std::size_t length = base64_encoded_size(size);
  // NOTE: libstdc++ 12 may hand the op a larger count than asked for (the grown capacity), so the
  // size comes from here, not from the op's argument.
  out.resize_and_overwrite(start + length, [&](char* text, std::size_t) {
    // The first start characters are the string's old content, which resizing keeps, so encoding
    // begins after them.
    encode_into(data, size, text + start);
    return start + length;
  });
}

std::string encode(const std::uint8_t* data, std::size_t size) {
  std::string out;
  append(out, data, size);
  return out;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) { return encode(bytes.data(), bytes.size()); }

std::string base64_encode(std::string_view bytes) {
  return encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void base64_append(std::string& out, std::string_view bytes) {
  append(out, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  const auto invalid = [] { return fail("invalid base64"); };
  if (text.size() % 4 != 0) return invalid();
  std::size_t padding = 0;
  // A non-empty text has at least four characters here, so looking at the second last is in range.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Only the last group may be short. In "TQ==" two symbols are looked up and the padded places
    // add zero bits, so the shifts below stay the same for each group.
    const std::size_t symbols = last ? 4 - padding : 4;
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      int value = 0;
      if (j < symbols) {
        value = kDecode[static_cast<unsigned char>(text[i + j])];
        if (value == kNotInAlphabet) return invalid();  // "=" inside the text lands here too
      }
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    // The bits below the last whole byte must be zero, or two texts would decode alike.
    if (last && padding == 1 && (group & 0xFF) != 0) return invalid();
    // "TQ==" gives 0x4D0000 and passes; "TR==" gives 0x4D1000 and is refused, though its first
    // byte is the same.
    if (last && padding == 2 && (group & 0xFFFF) != 0) return invalid();
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (symbols > 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (symbols > 3) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

Result<std::string> base64_decode_lenient(std::string_view text) {
  const auto is_skipped = [](char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '=';
  };
  std::string out;
  // Room for the largest result, including a short last group: seven symbols need 3 + 2 bytes.
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int held = 0;  // sextets in `bits`, 0 to 3
  for (const char c : text) {
    if (is_skipped(c)) continue;
    const int value = kDecode[static_cast<unsigned char>(c)];
    if (value == kNotInAlphabet) return fail("invalid base64");
    // At most four symbols gather before the reset, so the value stays within 24 bits.
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if (++held == 4) {
      out.push_back(static_cast<char>((bits >> 16) & 0xFF));
      out.push_back(static_cast<char>((bits >> 8) & 0xFF));
      out.push_back(static_cast<char>(bits & 0xFF));
      bits = 0;
      held = 0;
    }
  }
  // A short last group: three characters hold two bytes, two hold one, one holds none.
  if (held == 3) {
    // Three symbols are 18 bits: two bytes and two spare low bits, which the shifts drop.
    out.push_back(static_cast<char>((bits >> 10) & 0xFF));
    out.push_back(static_cast<char>((bits >> 2) & 0xFF));
  } else if (held == 2) {
    // Two symbols are 12 bits, of which the low four are dropped: "TQ" gives 0x4D.
    out.push_back(static_cast<char>((bits >> 4) & 0xFF));
  }
  return out;
}

}  // namespace zarvi::base
