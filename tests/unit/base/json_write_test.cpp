#include "base/json_write.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>

namespace zarvi::base {
namespace {

TEST(JsonWrite, FloatsKeepTheirPointNonFiniteIsNullAndBadUtf8IsReplaced) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    nlohmann::json value;
    std::string text;
  };
  const Case cases[] = {
      {1280.0, "1280.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {5000.25, "5000.25"},
      {1280, "1280"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {inf, "null"},
      {-inf, "null"},
      {std::string("a\xFF" "b"), "\"a\xEF\xBF\xBD" "b\""},
      {std::map<std::string, int>{{"b", 1}, {"B", 2}, {"a", 3}}, R"({"B":2,"a":3,"b":1})"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_json_text(c.value), c.text);
}

TEST(JsonWrite, OrderedRecordsKeepFieldOrder) {
  nlohmann::ordered_json image;
  image["data"] = "iVBO";
  image["width"] = 1280;
  image["height"] = 720;
  image["pageWidth"] = 1280.0;
  image["pageHeight"] = std::numeric_limits<double>::infinity();
  image["path"] = std::string("/tmp/\xC3");
  EXPECT_EQ(to_json_text(image),
            R"({"data":"iVBO","width":1280,"height":720,"pageWidth":1280.0,"pageHeight":null,"path":"/tmp/)"
            "\xEF\xBF\xBD\"}");
}

TEST(JsonWrite, ByteArrayOneDecimalNumberPerByteInOrder) {
  struct Case {
    std::string bytes;
    std::string json;
  };
  const Case cases[] = {
      {"", "[]"},
      {std::string("\0", 1), "[0]"},
      {std::string("\x00\x09\x0a\x63\x64\xff", 6), "[0,9,10,99,100,255]"},
      {"AZ", "[65,90]"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_byte_array(c.bytes), c.json);
}

TEST(JsonWrite, ByteArrayAgreesWithTheJsonWriterForEveryByteValue) {
  std::string bytes;
  nlohmann::json numbers = nlohmann::json::array();
  for (int value = 0; value < 256; ++value) {
    bytes.push_back(static_cast<char>(value));
    numbers.push_back(value);
  }
  EXPECT_EQ(json_byte_array(bytes), numbers.dump());
}

}  // namespace
}  // namespace zarvi::base
