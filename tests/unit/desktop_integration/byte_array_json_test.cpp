/*
 * Compares the text form of a byte string, a JSON array of decimal numbers, first with
 * hand-written results and then with the JSON library's own output for the 256 byte values.
 */
#include <gtest/gtest.h>

#include <string>

#include "desktop_integration/desktop_read_file.h"

namespace zarvi::desktop_integration {
namespace {

TEST(ByteArrayJson, OneDecimalNumberPerByteInOrder) {
  struct Case {
    std::string bytes;
    std::string json;
  };
  // The explicit lengths keep the NUL bytes in the strings. The values 9, 10, 99 and 100 sit where
  // the number of digits changes.
  const Case cases[] = {
      {"", "[]"},
      {std::string("\0", 1), "[0]"},
      {std::string("\x00\x09\x0a\x63\x64\xff", 6), "[0,9,10,99,100,255]"},
      {"AZ", "[65,90]"},
  };
  for (const Case& c : cases) EXPECT_EQ(byte_array_json_text(c.bytes), c.json);
}

TEST(ByteArrayJson, AgreesWithTheJsonWriterForEveryByteValue) {
  std::string bytes;
  nlohmann::json numbers = nlohmann::json::array();
  for (int value = 0; value < 256; ++value) {
    // From 128 on this gives a negative char where char is signed. The array must still show 128
    // to 255, never a negative number.
    bytes.push_back(static_cast<char>(value));
    numbers.push_back(value);
  }
  EXPECT_EQ(byte_array_json_text(bytes), numbers.dump());
}

}  // namespace
}  // namespace zarvi::desktop_integration
