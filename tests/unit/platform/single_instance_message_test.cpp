/*
 * Checks the byte format that carries a launch, its arguments and working folder, from one process
 * to another. Encoding and decoding are tested as a pair, then the layout is pinned byte by byte
 * against strings built here by hand, so that a matching change on both sides would still be
 * noticed. The remaining tests feed each side what it has to refuse and compare the exact error
 * text.
 */
#include "platform/single_instance_message.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zarvi::platform {
namespace {

// Four bytes, highest first: 258 becomes 00 00 01 02. The braces build the string from a list of
// characters, so zero bytes are kept and do not end it.
std::string u32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

TEST(SingleInstanceMessage, RoundTripsArgumentsAsBytes) {
  // Neither side may assume UTF-8: a lone \xe9 or \xff has to come back unchanged. Empty
  // arguments, an empty list and an empty folder survive as well, so the rule that the folder is
  // absolute does not apply to an empty one.
  const LaunchHandOver launches[] = {
      {{"/usr/bin/zarvi"}, "/home/u"},
      {{"/usr/bin/zarvi", "a b.pdf", "--open-with=redact", "zarvi://x?y=1", ""}, "/home/u/Docs"},
      {{"/usr/bin/zarvi", "caf\xe9-not-utf8.txt"}, "/tmp/\xff"},
      {{}, ""},
  };
  for (const LaunchHandOver& launch : launches) {
    const auto body = encode_hand_over(launch);
    ASSERT_TRUE(body) << body.error();
    const auto decoded = decode_hand_over(*body);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, launch);
  }
}

TEST(SingleInstanceMessage, LayoutIsMagicFolderCountArguments) {
  const auto body = encode_hand_over({{"p", "ab"}, "/w"});
  ASSERT_TRUE(body);
  // 25 bytes: 4 of magic, 4 + 2 for the folder, 4 for the count, then 4 + 1 and 4 + 2 for the
  // arguments.
  EXPECT_EQ(*body, "ZSI1" + u32(2) + "/w" + u32(2) + u32(1) + "p" + u32(2) + "ab");
}

TEST(SingleInstanceMessage, RefusesMalformedBodies) {
  const std::string good = "ZSI1" + u32(2) + "/w" + u32(1) + u32(1) + "p";
  struct Case {
    const char* name;
    std::string body;
    std::string error;
  };
  // An argument takes at least the 4 bytes of its length, so the 8 bytes left in "count beyond the
  // body" hold two at most and a count of 3 is refused as such, not as cut short. Bodies with a
  // NUL give their length explicitly, as the constructor would otherwise stop at that byte.
  const Case cases[] = {
      {"empty", "", "not a hand-over message"},
      {"other magic", "ZSI2" + good.substr(4), "not a hand-over message"},
      {"cut in the folder", "ZSI1" + u32(9) + "/w", "the hand-over message is cut short"},
      {"cut before the count", "ZSI1" + u32(2) + "/w", "the hand-over message is cut short"},
      {"cut in an argument", good.substr(0, good.size() - 1), "the hand-over message is cut short"},
      {"trailing bytes", good + "x", "the hand-over message has bytes after its end"},
      {"count beyond the body", "ZSI1" + u32(2) + "/w" + u32(3) + u32(0) + u32(0),
       "the hand-over message announces too many arguments"},
      {"huge count", "ZSI1" + u32(0) + u32(0xFFFFFFFF), "the hand-over message announces too many arguments"},
      {"relative folder", "ZSI1" + u32(1) + "w" + u32(0), "the working folder is not absolute"},
      {"NUL in an argument", "ZSI1" + u32(0) + u32(1) + u32(3) + std::string("a\0b", 3),
       "the argument list holds a NUL byte"},
      {"NUL in the folder", "ZSI1" + u32(3) + std::string("/\0b", 3) + u32(0),
       "the working folder holds a NUL byte"},
  };
  // The broken bodies derive from this one, so it has to decode first; otherwise they could be
  // refused for some unrelated reason.
  ASSERT_TRUE(decode_hand_over(good));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decode_hand_over(c.body);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.error);
  }
}

TEST(SingleInstanceMessage, RefusesLaunchesItCannotCarry) {
  struct Case {
    const char* name;
    LaunchHandOver launch;
    std::string error;
  };
  // A single argument of kHandOverFrameLimit bytes is already too long, since the magic and the
  // length fields come on top.
  const Case cases[] = {
      {"relative folder", {{"p"}, "home"}, "the working folder is not absolute"},
      {"NUL in an argument", {{std::string("a\0b", 3)}, "/"}, "the argument list holds a NUL byte"},
      {"too long", {{std::string(kHandOverFrameLimit, 'x')}, "/"}, "the arguments are too long to hand over"},
      {"too many", {std::vector<std::string>(kHandOverMaxArgs + 1, "x"), "/"}, "too many arguments to hand over"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto body = encode_hand_over(c.launch);
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), c.error);
  }
}

TEST(SingleInstanceMessage, CurrentLaunchTakesArgvAndTheCurrentFolder) {
  // There is no null pointer after the last argument, so current_launch has to stop at the count
  // it is given.
  const char* argv[] = {"/bin/zarvi", "x.pdf"};
  const LaunchHandOver launch = current_launch(2, argv);
  EXPECT_EQ(launch.args, (std::vector<std::string>{"/bin/zarvi", "x.pdf"}));
  EXPECT_EQ(launch.working_folder, std::filesystem::current_path().string());
}

}  // namespace
}  // namespace zarvi::platform
