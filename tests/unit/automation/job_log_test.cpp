/*
 * Pins how control characters in page text are rewritten as visible escapes, and the exact lines
 * assembled from a level and a message.
 */
#include "automation/job_log.h"

#include <gtest/gtest.h>

namespace zarvi::automation {
namespace {

TEST(CliJobLog, EscapesControlCharactersOfPageText) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"plain text é ✓", "plain text é ✓"},
      {"tab\tand\nline feed stay", "tab\tand\nline feed stay"},
      {"\x1b[31mred\x1b[0m", "\\u{1B}[31mred\\u{1B}[0m"},
      {"over\rwrite", "over\\u{0D}write"},
      {std::string("nul\0byte", 8), "nul\\u{00}byte"},
      {"bell\x07 del\x7f", "bell\\u{07} del\\u{7F}"},
      {"c1 \xc2\x80 \xc2\x9b \xc2\x9f", "c1 \\u{80} \\u{9B} \\u{9F}"},
      // U+00A0 and U+00E9 are no controls; a lone 0xC2 byte is kept as it came.
      {"\xc2\xa0 \xc3\xa9 \xc2", "\xc2\xa0 \xc3\xa9 \xc2"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_page_text(c.text), c.written);
}

TEST(CliJobLog, LinesCarryTheirPrefixes) {
  EXPECT_EQ(log_line("warn", "x"), "zarvi[warn]: x\n");
  // The level is escaped just like the message.
  EXPECT_EQ(log_line("e\x1b", "a\rb"), "zarvi[e\\u{1B}]: a\\u{0D}b\n");
  EXPECT_EQ(fail_line("it broke\x1b[2J"), "zarvi: it broke\\u{1B}[2J\n");
}

}  // namespace
}  // namespace zarvi::automation
