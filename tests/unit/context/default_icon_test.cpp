/*
 * Checks the built-in window icon by its size, by the alpha of a few chosen pixels and by the
 * address of its pixel data.
 */
#include "context/default_icon.h"

#include <gtest/gtest.h>

namespace zarvi::context {
namespace {

std::uint8_t alpha_at(const Icon& icon, std::size_t x, std::size_t y) {
  // Pixels lie row by row with four bytes each, alpha last. For x = 16 and y = 16 at width 32 the
  // index is (16 * 32 + 16) * 4 + 3 = 2115.
  return icon.rgba[(y * icon.width + x) * 4 + 3];
}

TEST(DefaultWindowIcon, Is32By32RgbaWithTransparentCorners) {
  const Icon icon = default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 * 32 pixels of 4 bytes make 4096. The test must stop on another size, because the pixel
  // reads below do not check their index.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  for (auto [x, y] : {std::pair<std::size_t, std::size_t>{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
    EXPECT_EQ(alpha_at(icon, x, y), 0) << x << "," << y;
  }
  // Something is drawn: the centre is opaque.
  EXPECT_EQ(alpha_at(icon, 16, 16), 255);
}

TEST(DefaultWindowIcon, ReferencesTheProgramsPixels) {
  EXPECT_EQ(default_window_icon().rgba.data(), default_window_icon().rgba.data());
}

}  // namespace
}  // namespace zarvi::context
