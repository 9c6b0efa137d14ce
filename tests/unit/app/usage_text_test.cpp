/*
 * Checks the help text twice: byte for byte against the fixture file, and by layout, so that the
 * descriptions line up in columns. The layout test splits the text into lines and decodes them
 * into code points, because byte offsets would shift after a non-ASCII character. Its rules name
 * lines by number, so adding or removing a help line means updating the rules, the expected line
 * count and the fixture together.
 */
#include "app/usage_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zarvi::app {
namespace {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  // `start` now sits just behind the last line feed, so it equals the size only when no
  // unterminated text is left over.
  EXPECT_EQ(start, text.size()) << "the last line must end with a line feed";
  return lines;
}

// Columns count characters: decode UTF-8 into code points.
std::u32string decode(const std::string& line) {
  std::u32string out;
  for (std::size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    // The lead byte gives the sequence length, and the shifted mask keeps its payload bits. For E2
    // 80 A6 the length is 3 and the mask 0x0F, which leaves 2; two rounds of six bits then make
    // U+2026.
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

TEST(UsageText, MatchesTheFixtureByteForByte) {
  std::ifstream in(ZARVI_SOURCE_DIR "/tests/fixtures/usage.txt", std::ios::binary);
  ASSERT_TRUE(in) << "missing tests/fixtures/usage.txt";
  const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(usage_text(), expected);
}

TEST(UsageText, DescriptionsStartInTheirColumns) {
  const std::vector<std::string> lines = split_lines(usage_text());
  ASSERT_EQ(lines.size(), 29u);

  struct Rule {
    std::vector<int> line_numbers;  // 1-based, as printed
    std::size_t column;             // characters before the description
    bool continuation;              // nothing but blanks before the description
  };
  const Rule rules[] = {
      {{4, 5, 6, 7}, 40, false},
      {{10, 12, 13, 14, 15}, 24, false},
      {{11}, 24, true},
      {{23, 24}, 32, false},
      {{25}, 32, true},
  };
  for (const Rule& rule : rules) {
    for (int number : rule.line_numbers) {
      const std::u32string line = decode(lines[static_cast<std::size_t>(number - 1)]);
      SCOPED_TRACE("line " + std::to_string(number) + ": " + lines[static_cast<std::size_t>(number - 1)]);
      // Fatal, because the next check indexes the line at this column.
      ASSERT_GT(line.size(), rule.column);
      EXPECT_NE(line[rule.column], U' ');
      // At least two blanks separate the description from what precedes it.
      EXPECT_EQ(line.substr(rule.column - 2, 2), U"  ");
      const std::size_t first_text = line.find_first_not_of(U' ');
      EXPECT_EQ(first_text == rule.column, rule.continuation);
    }
  }
}

}  // namespace
}  // namespace zarvi::app
