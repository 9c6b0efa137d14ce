/*
 * Checks the cutting of a byte stream into NUL-ended messages. Chunks are fed in order to one
 * splitter, which hands finished messages to a callback and keeps the unfinished rest for the next
 * feed.
 */
#include "capture/devtools/message_splitter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarvi::capture::devtools {
namespace {

using namespace std::string_literals;

// The s suffix on the chunks matters: without it a literal would stop at its first NUL. What is
// left over counts bytes after the last NUL, so {"a" then :1}, a NUL and { leaves 1.
struct SplitCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> messages;
  std::size_t left_over;
};

TEST(MessageSplitter, CutsOnEveryNulAcrossChunks) {
  const SplitCase cases[] = {
      {"one message", {"{\"id\":1}\0"s}, {"{\"id\":1}"}, 0},
      {"two in one chunk", {"{}\0[]\0"s}, {"{}", "[]"}, 0},
      {"split across chunks", {"{\"a\"", ":1}\0{"s}, {"{\"a\":1}"}, 1},
      {"nul alone ends the message", {"abc", "\0"s}, {"abc"}, 0},
      {"empty message between nuls", {"\0\0"s}, {"", ""}, 0},
      {"no nul yet", {"abc", "def"}, {}, 6},
  };
  for (const SplitCase& c : cases) {
    MessageSplitter splitter;
    std::vector<std::string> got;
    for (const std::string& chunk : c.chunks) {
      ASSERT_TRUE(splitter.feed(chunk, [&](std::string&& m) { got.push_back(std::move(m)); })) << c.name;
    }
    EXPECT_EQ(got, c.messages) << c.name;
    EXPECT_EQ(splitter.pending_bytes(), c.left_over) << c.name;
  }
}

TEST(MessageSplitter, RefusesAMessageOverTheCap) {
  MessageSplitter splitter(8);
  std::vector<std::string> got;
  const auto keep = [&](std::string&& m) { got.push_back(std::move(m)); };
  ASSERT_TRUE(splitter.feed("12345678\0"s, keep));  // exactly the cap
  ASSERT_TRUE(splitter.feed("12345", keep));
  // Five bytes are waiting and four more make 9, over the cap of 8, so the feed fails without
  // seeing a NUL. The message delivered earlier stays delivered.
  auto over = splitter.feed("6789", keep);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), "a message from the browser is longer than 8 bytes");
  EXPECT_EQ(got, std::vector<std::string>{"12345678"});
}

}  // namespace
}  // namespace zarvi::capture::devtools
