#include "base/json_write.h"

#include <array>
#include <cstring>

namespace zarvi::base {

namespace {

template <class Json>
std::string compact(const Json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

// "0," to "255,": the bytes are nearly all of a large answer, so each byte is one fixed-size copy.
struct ByteText {
  std::array<char, 4> text{};
  std::size_t length = 0;
};

constexpr std::array<ByteText, 256> kByteTexts = [] {
  std::array<ByteText, 256> texts{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    ByteText& entry = texts[byte];
    if (byte >= 100) entry.text[entry.length++] = static_cast<char>('0' + byte / 100);
    if (byte >= 10) entry.text[entry.length++] = static_cast<char>('0' + byte / 10 % 10);
    entry.text[entry.length++] = static_cast<char>('0' + byte % 10);
    entry.text[entry.length++] = ',';
  }
  return texts;
}();

// The bytes as decimal numbers separated by commas.
void append_byte_numbers(std::string& out, std::string_view body) {
  if (body.empty()) return;
  const std::size_t start = out.size();
  // Room for four characters per byte, written without being cleared first.
  out.resize_and_overwrite(start + body.size() * 4, [&](char* text, std::size_t) {
    char* cursor = text + start;
    for (const char c : body) {
      const ByteText& entry = kByteTexts[static_cast<unsigned char>(c)];
      std::memcpy(cursor, entry.text.data(), 4);  // the full copy fits in the room of this byte
      cursor += entry.length;
    }
    return static_cast<std::size_t>(cursor - text) - 1;  // without the last comma
  });
}

}  // namespace

std::string to_json_text(const nlohmann::json& value) { return compact(value); }
std::string to_json_text(const nlohmann::ordered_json& value) { return compact(value); }

void append_json_byte_array(std::string& out, std::string_view bytes) {
  out.push_back('[');
  append_byte_numbers(out, bytes);
  out.push_back(']');
}

std::string json_byte_array(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 4 + 2);
  append_json_byte_array(text, bytes);
  return text;
}

}  // namespace zarvi::base
