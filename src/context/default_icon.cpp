/*
 * Draws the window icon during compilation and hands out a view of the finished pixels. For each
 * pixel draw_icon tests a grid of sample points against in_rounded_square and in_z, then averages
 * their colours and turns the share of hits into alpha. The result is kept in kDefaultIconRgba, so
 * default_window_icon does no drawing at run time.
 */
#include "context/default_icon.h"

#include <array>

namespace zarvi::context {

namespace {

// A rounded square in an indigo-to-violet gradient with a white "Z", drawn at compile time with
// 4 × 4 supersampling so the edges are smooth. Coordinates are in pixels.
struct Rgb {
  double r, g, b;
};

constexpr int kSamples = 4;
constexpr double kSquareMin = 1.0;  // a one-pixel transparent margin all round
constexpr double kSquareMax = 31.0;
constexpr double kRadius = 7.0;
constexpr Rgb kTop{79, 70, 229};      // #4F46E5
constexpr Rgb kBottom{124, 58, 237};  // #7C3AED
constexpr Rgb kGlyph{255, 255, 255};

constexpr double max3(double a, double b, double c) {
  const double ab = a > b ? a : b;
  return ab > c ? ab : c;
}

// The distance is measured from an inner square running from 8 to 24, so it only matters for both
// axes in the corners. The point (2, 16) gives 36 against 49 and is inside; (2, 2) gives 72 and is
// outside.
constexpr bool in_rounded_square(double x, double y) {
  const double lo = kSquareMin + kRadius;
  const double hi = kSquareMax - kRadius;
  if (x < kSquareMin || x > kSquareMax || y < kSquareMin || y > kSquareMax) return false;
  const double dx = max3(lo - x, 0.0, x - hi);
  const double dy = max3(lo - y, 0.0, y - hi);
  return dx * dx + dy * dy <= kRadius * kRadius;
}

constexpr bool in_z(double x, double y) {
  constexpr double left = 9.5, right = 22.5, stroke = 3.0, diagonal_width = 3.6;
  constexpr double top = 8.5, bottom = 23.5;
  if (x < left || x > right) return false;
  if (y >= top && y <= top + stroke) return true;
  if (y >= bottom - stroke && y <= bottom) return true;
  const double y0 = top + stroke, y1 = bottom - stroke;
  if (y < y0 || y > y1) return false;
  // The diagonal runs from the top bar's right end to the bottom bar's left end.
  const double right_edge = right - (y - y0) * (right - left - diagonal_width) / (y1 - y0);
  return x <= right_edge && x >= right_edge - diagonal_width;
}

constexpr std::uint8_t to_byte(double v) {
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v + 0.5));
}

constexpr std::array<std::uint8_t, kDefaultIconBytes> draw_icon() {
  std::array<std::uint8_t, kDefaultIconBytes> pixels{};
  for (std::size_t py = 0; py < kDefaultIconSide; ++py) {
    for (std::size_t px = 0; px < kDefaultIconSide; ++px) {
      Rgb sum{0, 0, 0};
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at the centres of a 4 by 4 grid, at offsets 0.125, 0.375, 0.625 and 0.875.
          const double x = static_cast<double>(px) + (sx + 0.5) / kSamples;
          const double y = static_cast<double>(py) + (sy + 0.5) / kSamples;
          if (!in_rounded_square(x, y)) continue;
          // The gradient runs along the diagonal, from 0 at the top left corner to 1 at the bottom
          // right.
          const double t = (x + y) / (2 * static_cast<double>(kDefaultIconSide));
          const Rgb c = in_z(x, y) ? kGlyph
                                   : Rgb{kTop.r + (kBottom.r - kTop.r) * t,
                                         kTop.g + (kBottom.g - kTop.g) * t,
                                         kTop.b + (kBottom.b - kTop.b) * t};
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
          ++covered;
        }
      }
      const std::size_t at = (py * kDefaultIconSide + px) * 4;
      // This also keeps the divisions below from dividing by zero.
      if (covered == 0) continue;  // fully transparent, colour zero
      // Colour is averaged over the covered samples only, because the alpha is not premultiplied;
      // dividing by all sixteen would darken the edges.
      pixels[at + 0] = to_byte(sum.r / covered);
      pixels[at + 1] = to_byte(sum.g / covered);
      pixels[at + 2] = to_byte(sum.b / covered);
      // With 8 of 16 samples covered this is 127.5, which to_byte rounds to 128.
      pixels[at + 3] = to_byte(255.0 * covered / (kSamples * kSamples));
    }
  }
  return pixels;
}

constexpr std::array<std::uint8_t, kDefaultIconBytes> kDefaultIconRgba = draw_icon();

constexpr bool transparent_at(std::size_t x, std::size_t y) {
  return kDefaultIconRgba[(y * kDefaultIconSide + x) * 4 + 3] == 0;
}
// Corner pixels lie wholly in the margin, so a shape that grows into them stops the build.
static_assert(transparent_at(0, 0) && transparent_at(31, 0) && transparent_at(0, 31) &&
              transparent_at(31, 31));

}  // namespace

Icon default_window_icon() noexcept {
  return Icon{.rgba = kDefaultIconRgba, .width = kDefaultIconSide, .height = kDefaultIconSide};
}

}  // namespace zarvi::context
