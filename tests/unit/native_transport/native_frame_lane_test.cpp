/*
 * Checks how a lane and its payload travel in one message: the lane's name and byte, the plaintext
 * built from them, and the opening of a received frame. native_open_frame is given the decryption
 * as a function, so these tests pass simple functions in place of a cipher. It decrypts into a
 * buffer first and only then reads the lane byte, so errors of the two steps can be told apart by
 * their text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "native_transport/native_lane.h"
#include "native_transport/native_plaintext.h"

namespace zarvi::native_transport {
namespace {

TEST(NativeLane, NamesAreExactAndCaseSensitive) {
  struct Case {
    std::string name;
    Result<Lane> expected;
  };
  // The row with an embedded null needs its length spelled out, since a plain literal would end at
  // the null and equal the valid "ops".
  const Case cases[] = {
      {"ops", Lane::Ops},
      {"presence", Lane::Presence},
      {"beam", Lane::Beam},
      {"OPS", fail("unknown lane")},
      {"ops ", fail("unknown lane")},
      {" beam", fail("unknown lane")},
      {"", fail("unknown lane")},
      {std::string("ops\0", 4), fail("unknown lane")},
      {"presenc", fail("unknown lane")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(native_lane_from_name(c.name), c.expected);
    if (c.expected) {
      EXPECT_EQ(native_lane_name(*c.expected), c.name);
    }
  }
}

// Goes through every byte value, so 0 and 4 to 255 are all shown to be refused, and the accepted
// ones convert back to the same byte.
TEST(NativeLane, OnlyBytesOneToThreeAreLanes) {
  for (int byte = 0; byte <= 255; ++byte) {
    SCOPED_TRACE(byte);
    const auto lane = native_lane_from_byte(static_cast<std::uint8_t>(byte));
    if (byte >= 1 && byte <= 3) {
      ASSERT_TRUE(lane);
      EXPECT_EQ(native_lane_byte(*lane), byte);
    } else {
      EXPECT_EQ(lane, fail("unknown lane byte"));
    }
  }
}

TEST(NativePlaintext, IsTheLaneByteThenThePayload) {
  // 65,535, the longest Noise message, less the 16-byte tag and the lane byte leaves 65,518.
  static_assert(kNativeMaxPayload == 65'518);
  // The literal is split because a, b and c are hex digits and would otherwise be read as part of
  // the escape.
  EXPECT_EQ(native_plaintext(Lane::Beam, "abc"), "\x03" "abc");
  EXPECT_EQ(native_plaintext(Lane::Presence, ""), "\x02");
  const std::string largest(kNativeMaxPayload, 'p');
  EXPECT_EQ(native_open_plaintext(native_plaintext(Lane::Ops, largest)), (NativeMessage{Lane::Ops, largest}));
}

TEST(NativePlaintext, OpensIntoLaneAndPayload) {
  struct Case {
    std::string plaintext;
    Result<NativeMessage> expected;
  };
  // An empty plaintext has no lane byte and gives the same error as an unknown one, while a lane
  // byte alone is a valid message with an empty payload. Nulls in the payload are kept.
  const Case cases[] = {
      {"", fail("unknown lane byte")},
      {std::string("\0", 1), fail("unknown lane byte")},
      {std::string("\0ops", 4), fail("unknown lane byte")},
      {"\x04", fail("unknown lane byte")},
      {"\xff" "x", fail("unknown lane byte")},
      {"\x02", NativeMessage{Lane::Presence, ""}},
      {"\x01hi", NativeMessage{Lane::Ops, "hi"}},
      {std::string("\x03\0\x01", 3), NativeMessage{Lane::Beam, std::string("\0\x01", 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.plaintext));
    EXPECT_EQ(native_open_plaintext(c.plaintext), c.expected);
  }
}

// Stands in for a Noise transport state: the message is the plaintext followed by a 16-byte tag
// of '#'. It also checks what the opener hands it.
Result<std::size_t> strip_tag(std::string_view message, std::span<char> out) {
  // The opener must hand over a buffer as long as the whole message, tag included, and filled with
  // zeros. The returned length tells it how much of that is plaintext.
  EXPECT_EQ(out.size(), message.size());
  EXPECT_EQ(std::string(out.begin(), out.end()), std::string(out.size(), '\0'));
  if (message.size() < kNativeTagSize) return fail("message shorter than its tag");
  if (message.substr(message.size() - kNativeTagSize) != std::string(kNativeTagSize, '#')) return fail("bad tag");
  message.remove_suffix(kNativeTagSize);
  std::copy(message.begin(), message.end(), out.begin());
  return message.size();
}

TEST(NativeOpenFrame, DecryptsThenReadsLaneAndPayload) {
  const std::string tag(kNativeTagSize, '#');
  struct Case {
    std::string body;
    Result<NativeMessage> expected;
  };
  // Failures of the decryption carry the prefix "noise decrypt: "; lane errors don't. A body of
  // just the tag decrypts to an empty plaintext, so it fails at the lane, while 15 bytes are one
  // short of a tag and fail earlier.
  const Case cases[] = {
      {"\x01" "hello" + tag, NativeMessage{Lane::Ops, "hello"}},
      {"\x02" + tag, NativeMessage{Lane::Presence, ""}},
      {tag, fail("unknown lane byte")},
      {"\x04" + tag, fail("unknown lane byte")},
      {"", fail("noise decrypt: message shorter than its tag")},
      {std::string(15, '#'), fail("noise decrypt: message shorter than its tag")},
      {"\x01hello" + std::string(kNativeTagSize, '!'), fail("noise decrypt: bad tag")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.body));
    EXPECT_EQ(native_open_frame(strip_tag, c.body), c.expected);
  }
}

// The body has 4 bytes and the function claims to have written 5. The claimed length must be
// checked before use, or the payload would be read past the end of the buffer.
TEST(NativeOpenFrame, RefusesAPlaintextLengthPastTheBuffer) {
  const NativeDecrypt overlong = [](std::string_view message, std::span<char>) -> Result<std::size_t> {
    return message.size() + 1;
  };
  EXPECT_EQ(native_open_frame(overlong, "\x01" "abc"), fail("noise decrypt: plaintext longer than its message"));
}

}  // namespace
}  // namespace zarvi::native_transport
