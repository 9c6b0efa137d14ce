/*
 * Checks the arithmetic that turns a CaptureSpec and the measured PageMetrics into instructions
 * for the browser. For screenshots, screenshot_geometry settles the scroll target, the clip and
 * the frame, from which screenshot_scroll_script and screenshot_image make the script and the
 * answer; for PDFs, pdf_page sizes the paper and pdf_result makes the answer. Smaller functions
 * derive height, width, scale, wait and crop from the spec alone. The tests are mostly tables of
 * inputs and expected numbers, and they run without a browser because the functions take and
 * return plain values.
 */
#include "capture/capture_geometry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace zarvi::capture {
namespace {

using std::chrono::milliseconds;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// NaN makes every ordered comparison false, so a clamp written with < and > can let it through.
// The tables use it as input only, since it would not even equal itself as an expected value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The worked examples' page: 1280 wide, 5,000 tall, a 720 viewport, so 4,280 scrollable.
constexpr PageMetrics kPage{.pw = 1280, .ph = 5000, .vh = 720};
// Taller than both ceilings tested below, 12,000 px for a clip and 19,200 px for a PDF page, so
// those limits become visible.
constexpr PageMetrics kTallPage{.pw = 1280, .ph = 30000, .vh = 720};
// With nothing measured, viewport and page both fall back on the spec's effective height, which is
// 720 for a width of 1280.
constexpr PageMetrics kUnmeasured{};

// Leaves height, dpr and wait unset, so a test starts from 720, scale 1 and 500 ms and sets only
// the fields it is about.
CaptureSpec spec_1280() { return {.url = "https://a.example/", .width = 1280}; }

// Clip values are float products (0.9 × 1280); the record's whole numbers are exact.
void expect_clip(const ScreenshotClip& clip, const ScreenshotClip& expected, const std::string& label) {
  EXPECT_NEAR(clip.x, expected.x, 1e-9) << label;
  EXPECT_NEAR(clip.y, expected.y, 1e-9) << label;
  EXPECT_NEAR(clip.width, expected.width, 1e-9) << label;
  EXPECT_NEAR(clip.height, expected.height, 1e-9) << label;
  // The scale is the given dpr or 1 and not a product, so it has to match exactly.
  EXPECT_EQ(clip.scale, expected.scale) << label;
}

TEST(CaptureGeometry, DerivesTheEffectiveValuesFromTheSpec) {
  struct Case {
    std::string label;
    CaptureSpec spec;
    std::uint32_t height;
    std::uint32_t width;
    double scale;
    milliseconds wait;
  };
  // A missing height is 9/16 of the width, rounded down and at least 1: width 17 gives 9.56, so 9,
  // and width 1 gives 0.56, so 1. For the largest width the product with 9 passes 32 bits and
  // needs a wider type. A dpr that is not finite and positive counts as 1. A wait of 0 is honoured
  // and differs from an absent one, which gives 500 ms.
  const Case cases[] = {
      {"defaults of 1280", spec_1280(), 720, 1280, 1, milliseconds(500)},
      {"width 1", {.width = 1}, 1, 1, 1, milliseconds(500)},
      {"width 0", {.width = 0}, 1, 1, 1, milliseconds(500)},
      {"width 17", {.width = 17}, 9, 17, 1, milliseconds(500)},
      {"largest width, no overflow", {.width = 4294967295u}, 2415919103u, 4294967295u, 1, milliseconds(500)},
      {"height given", {.width = 1280, .height = 1000u}, 1000, 1280, 1, milliseconds(500)},
      {"height 0 raised to 1", {.width = 1280, .height = 0u}, 1, 1280, 1, milliseconds(500)},
      {"dpr 2", {.width = 1, .dpr = 2.0}, 1, 1, 2, milliseconds(500)},
      {"dpr 0.5", {.width = 1, .dpr = 0.5}, 1, 1, 0.5, milliseconds(500)},
      {"dpr 0", {.width = 1, .dpr = 0.0}, 1, 1, 1, milliseconds(500)},
      {"dpr negative", {.width = 1, .dpr = -2.0}, 1, 1, 1, milliseconds(500)},
      {"dpr infinite", {.width = 1, .dpr = kInfinity}, 1, 1, 1, milliseconds(500)},
      {"dpr NaN", {.width = 1, .dpr = kNaN}, 1, 1, 1, milliseconds(500)},
      {"wait 0", {.width = 1, .wait_ms = 0u}, 1, 1, 1, milliseconds(0)},
      {"wait 2500", {.width = 1, .wait_ms = 2500u}, 1, 1, 1, milliseconds(2500)},
      {"wait of a minute", {.width = 1, .wait_ms = 60000u}, 1, 1, 1, milliseconds(60000)},
      {"longer waits are capped at a minute", {.width = 1, .wait_ms = 60001u}, 1, 1, 1, milliseconds(60000)},
      {"an hour's wait too", {.width = 1, .wait_ms = 3600000u}, 1, 1, 1, milliseconds(60000)},
      {"largest wait capped", {.width = 1, .wait_ms = std::numeric_limits<std::uint64_t>::max()}, 1, 1, 1,
       milliseconds(60000)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(effective_height(c.spec), c.height) << c.label;
    EXPECT_EQ(effective_width(c.spec), c.width) << c.label;
    EXPECT_EQ(capture_scale(c.spec), c.scale) << c.label;
    EXPECT_EQ(capture_wait(c.spec), c.wait) << c.label;
  }
  // The saturated wait can still be added to a clock instant.
  const auto deadline = std::chrono::steady_clock::now() + capture_wait({.wait_ms = ~std::uint64_t{0}});
  // Without the cap, 2^64 - 1 milliseconds would not fit the clock's signed tick count, and the
  // deadline could land in the past.
  EXPECT_GT(deadline, std::chrono::steady_clock::now());
}

TEST(CaptureGeometry, RefusesFramesTheBrowserCannotRender) {
  struct Case {
    std::string label;
    CaptureSpec spec;
    // Passed beside the spec and used as it stands; the rows leave dpr unset, and the scale of 2
    // still counts.
    double scale;
    // Empty when the frame fits, otherwise the whole error text.
    std::optional<std::string> message;
  };
  // The limit holds for each side in device pixels, after multiplying by the scale: 8192 × 2 =
  // 16384 still fits, 8193 × 2 = 16386 does not, 11000 × 1.5 = 16500 does not, and 30000 × 0.5 =
  // 15000 does. The message shows effective values in CSS pixels, so a width of 100000 without a
  // height is reported with 100000 × 9 / 16 = 56250.
  const Case cases[] = {
      {"width 0 renders one pixel", {.width = 0}, 1, std::nullopt},
      {"the widest frame", {.width = 16384, .height = 100u}, 1, std::nullopt},
      {"the tallest frame", {.width = 100, .height = 16384u}, 1, std::nullopt},
      {"the largest frame at scale 2", {.width = 8192, .height = 8192u}, 2, std::nullopt},
      {"a pixel too wide", {.width = 16385, .height = 100u}, 1,
       "capture: 16385 x 100 CSS px at scale 1 is larger than the browser can render (16384 device px)"},
      {"a pixel too tall", {.width = 100, .height = 16385u}, 1,
       "capture: 100 x 16385 CSS px at scale 1 is larger than the browser can render (16384 device px)"},
      {"width 100,000 with its own height", {.width = 100000}, 1,
       "capture: 100000 x 56250 CSS px at scale 1 is larger than the browser can render (16384 device px)"},
      {"too wide only at its scale", {.width = 8193, .height = 100u}, 2,
       "capture: 8193 x 100 CSS px at scale 2 is larger than the browser can render (16384 device px)"},
      {"too tall only at its scale", {.width = 1280, .height = 11000u}, 1.5,
       "capture: 1280 x 11000 CSS px at scale 1.5 is larger than the browser can render (16384 device px)"},
      {"the largest height", {.width = 1, .height = 4294967295u}, 1,
       "capture: 1 x 4294967295 CSS px at scale 1 is larger than the browser can render (16384 device px)"},
      {"a small scale fits more", {.width = 30000, .height = 100u}, 0.5, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(oversize_message(c.spec, c.scale), c.message) << c.label;
}

TEST(CaptureGeometry, ClampsEachCropSide) {
  struct Case {
    std::string label;
    std::optional<CropSpec> crop;
    CropFractions fractions;
  };
  // Each side is clamped on its own to 0 to 0.9, and opposite sides may add up to more than 1; the
  // one-pixel minimum of the clip deals with that later. A value that is not finite becomes 0, so
  // infinity does not end at the ceiling as 5 does.
  const Case cases[] = {
      {"absent", std::nullopt, {}},
      {"as given", CropSpec{.top = 0.1, .right = 0.05, .bottom = 0.2, .left = 0.9},
       {.top = 0.1, .right = 0.05, .bottom = 0.2, .left = 0.9}},
      {"above the ceiling", CropSpec{.top = 1.5, .right = 5, .bottom = 0.9000001, .left = 1},
       {.top = 0.9, .right = 0.9, .bottom = 0.9, .left = 0.9}},
      {"negative", CropSpec{.top = -0.1, .right = -5, .bottom = -0.0, .left = 0}, {}},
      {"not finite", CropSpec{.top = kNaN, .right = kInfinity, .bottom = -kInfinity, .left = 0.3},
       {.top = 0, .right = 0, .bottom = 0, .left = 0.3}},
  };
  for (const Case& c : cases) {
    CaptureSpec spec = spec_1280();
    spec.crop = c.crop;
    EXPECT_EQ(crop_fractions(spec), c.fractions) << c.label;
  }
}

TEST(CaptureGeometry, ComputesTheWorkedScreenshotExamples) {
  struct Case {
    std::string label;
    CaptureSpec spec;
    PageMetrics metrics;
    // Absent when the scroll target is 0.
    std::optional<std::string> scroll_script;
    ScreenshotClip clip;
    // Sizes are in CSS pixels, so at scale 2 the width still reads 1280. scroll_y is the top of
    // the clip, 2212 in the cropped row although the script scrolls to 2140. frame_height is the
    // height of one cropped viewport and does not grow with the range.
    CaptureImage image;  // without data
  };
  auto spec = [](std::optional<double> depth, std::optional<double> range, std::optional<double> dpr,
                 std::optional<CropSpec> crop) {
    CaptureSpec s = spec_1280();
    s.scroll_depth = depth;
    s.range_to = range;
    s.dpr = dpr;
    s.crop = crop;
    return s;
  };
  // Half of the 4,280 scrollable pixels is 2140. A range to 1.0 adds the remaining 2140 to the 720
  // frame, which makes 2860. Cropping 0.1 at the top and bottom moves y to 2140 + 72 = 2212 and
  // leaves 720 - 144 = 576; cropping 0.05 at each side moves x to 64 and leaves 1152. At scale 2
  // the tall page stops at 16000 / 2 = 8000.
  const Case cases[] = {
      {"half way down", spec(0.5, std::nullopt, std::nullopt, std::nullopt), kPage, "window.scrollTo(0, 2140);",
       {.x = 0, .y = 2140, .width = 1280, .height = 720, .scale = 1},
       {.width = 1280, .height = 720, .frame_height = 720, .page_width = 1280, .page_height = 5000, .scroll_y = 2140}},
      {"half way down to the bottom", spec(0.5, 1.0, std::nullopt, std::nullopt), kPage, "window.scrollTo(0, 2140);",
       {.x = 0, .y = 2140, .width = 1280, .height = 2860, .scale = 1},
       {.width = 1280, .height = 2860, .frame_height = 720, .page_width = 1280, .page_height = 5000, .scroll_y = 2140}},
      {"half way down, cropped", spec(0.5, std::nullopt, std::nullopt, CropSpec{.top = 0.1, .right = 0.05, .bottom = 0.1, .left = 0.05}),
       kPage, "window.scrollTo(0, 2140);", {.x = 64, .y = 2212, .width = 1152, .height = 576, .scale = 1},
       {.width = 1152, .height = 576, .frame_height = 576, .page_width = 1280, .page_height = 5000, .scroll_y = 2212}},
      {"300 pixels, not a fraction", spec(300.0, std::nullopt, std::nullopt, std::nullopt), kPage,
       "window.scrollTo(0, 300);", {.x = 0, .y = 300, .width = 1280, .height = 720, .scale = 1},
       {.width = 1280, .height = 720, .frame_height = 720, .page_width = 1280, .page_height = 5000, .scroll_y = 300}},
      {"tall page at scale 2", spec(0.0, 1.0, 2.0, std::nullopt), kTallPage, std::nullopt,
       {.x = 0, .y = 0, .width = 1280, .height = 8000, .scale = 2},
       {.width = 1280, .height = 8000, .frame_height = 720, .page_width = 1280, .page_height = 30000, .scroll_y = 0}},
  };
  for (const Case& c : cases) {
    const ScreenshotGeometry geometry = screenshot_geometry(c.spec, c.metrics);
    EXPECT_EQ(screenshot_scroll_script(geometry), c.scroll_script) << c.label;
    expect_clip(geometry.clip, c.clip, c.label);
    CaptureImage expected = c.image;
    // The image bytes pass through unchanged and take no part in the arithmetic, so one value
    // serves for every row.
    expected.data = "PNG";
    EXPECT_EQ(screenshot_image(geometry, c.metrics, "PNG"), expected) << c.label;
  }
}

TEST(CaptureGeometry, PlacesTheStretchWithinThePage) {
  struct Case {
    std::string label;
    std::optional<double> scroll_depth;
    std::optional<double> range_to;
    PageMetrics metrics;
    double scroll_target;
    // Extra height below the first frame, measured from the scroll target and not from the top of
    // the page.
    double range;
  };
  // 600 - 720 is negative, so the scrollable height has to stop at 0; otherwise a depth of 0.5
  // would give a target above the page.
  const PageMetrics short_page{.pw = 1280, .ph = 600, .vh = 720};
  // Named after its scrollable height, 1920 - 720 = 1200.
  const PageMetrics m1200{.pw = 1280, .ph = 1920, .vh = 720};
  // Depth and range up to 1 are fractions of the scrollable height, larger ones are pixels: 1
  // means the bottom at 4280, but 1.5 means one and a half pixels. Both are held between 0 and the
  // scrollable height. The range is then the end minus the target, 3000 - 2140 = 860, and 0 when
  // the end is not below the target, as with 0.25 × 4280 = 1070. Infinity goes to the bottom,
  // while NaN counts as absent.
  const Case cases[] = {
      {"no depth: the top", std::nullopt, std::nullopt, kPage, 0, 0},
      {"depth 1: the bottom", 1.0, std::nullopt, kPage, 4280, 0},
      {"depth 0.5: half", 0.5, std::nullopt, kPage, 2140, 0},
      {"depth 2: two pixels", 2.0, std::nullopt, kPage, 2, 0},
      {"depth just above 1: pixels", 1.5, std::nullopt, kPage, 1.5, 0},
      {"negative depth", -0.5, std::nullopt, kPage, 0, 0},
      {"negative pixels", -300.0, std::nullopt, kPage, 0, 0},
      {"page no taller than its viewport", 0.5, 1.0, short_page, 0, 0},
      {"depth beyond the scrollable height", 5000.0, std::nullopt, m1200, 1200, 0},
      {"infinite depth", kInfinity, std::nullopt, kPage, 4280, 0},
      {"NaN depth counts as absent", kNaN, kNaN, kPage, 0, 0},
      {"range in pixels above the target", 0.5, 3000.0, kPage, 2140, 860},
      {"range at the target", 0.5, 0.5, kPage, 2140, 0},
      {"range below the target", 0.5, 1000.0, kPage, 2140, 0},
      {"range as a smaller fraction", 0.5, 0.25, kPage, 2140, 0},
      {"range beyond the page", 0.0, 1e9, kPage, 0, 4280},
      {"negative range", 0.0, -1.0, kPage, 0, 0},
      {"range alone, from the top", std::nullopt, 0.75, kPage, 0, 3210},
  };
  for (const Case& c : cases) {
    CaptureSpec spec = spec_1280();
    spec.scroll_depth = c.scroll_depth;
    spec.range_to = c.range_to;
    const ScreenshotGeometry geometry = screenshot_geometry(spec, c.metrics);
    EXPECT_DOUBLE_EQ(geometry.scroll_target, c.scroll_target) << c.label;
    EXPECT_DOUBLE_EQ(geometry.range, c.range) << c.label;
    // A script exists exactly when there is a distance to scroll.
    EXPECT_EQ(screenshot_scroll_script(geometry).has_value(), c.scroll_target > 0) << c.label;
  }
}

TEST(CaptureGeometry, LimitsTheClipHeight) {
  struct Case {
    std::string label;
    std::optional<double> dpr;
    double height;
  };
  // The ceiling is the smaller of 12000 and 16000 / scale. The two meet at 4/3; above it the
  // second decides, with 16000 / 4 = 4000, and below it 12000 holds, although 0.5 alone would
  // allow 32000. A dpr of 0 or less is treated as 1.
  const Case cases[] = {
      {"absent", std::nullopt, 12000}, {"0", 0.0, 12000},   {"negative", -1.0, 12000},
      {"1", 1.0, 12000},               {"4/3", 4.0 / 3, 12000}, {"1.5", 1.5, 16000 / 1.5},
      {"2", 2.0, 8000},                {"4", 4.0, 4000},   {"0.5", 0.5, 12000},
  };
  for (const Case& c : cases) {
    CaptureSpec spec = spec_1280();
    spec.scroll_depth = 0.0;
    // Depth 0 with a range to 1 asks for all 30,000 pixels, more than any ceiling in the table, so
    // the clip height shows the ceiling itself.
    spec.range_to = 1.0;
    spec.dpr = c.dpr;
    const ScreenshotGeometry geometry = screenshot_geometry(spec, kTallPage);
    EXPECT_DOUBLE_EQ(geometry.clip.height, c.height) << c.label;
    EXPECT_EQ(geometry.clip.scale, c.dpr && *c.dpr > 0 ? *c.dpr : 1.0) << c.label;
  }
}

TEST(CaptureGeometry, ShapesTheFrameAtItsEdges) {
  struct Case {
    std::string label;
    CaptureSpec spec;
    PageMetrics metrics;
    ScreenshotClip clip;
    double frame_height;
    double page_height;
  };
  // Without measurements the page is as tall as its 720 viewport, so depth 0.5 scrolls nowhere and
  // only the crop counts: y = 0.25 × 720 = 180, height 360. Crops of 0.9 on opposite sides leave
  // less than nothing and are raised to one pixel. On the 300-pixel page a top crop of 0.5 would
  // start the clip at 360, past the end, so y returns to 0 while the height stays 360.
  const Case cases[] = {
      {"unmeasured page: the cropped first viewport",
       {.width = 1280, .scroll_depth = 0.5, .range_to = 1.0, .crop = CropSpec{.top = 0.25, .bottom = 0.25}},
       kUnmeasured, {.x = 0, .y = 180, .width = 1280, .height = 360, .scale = 1}, 360, 720},
      {"top and bottom 0.9: one pixel", {.width = 1280, .crop = CropSpec{.top = 0.9, .bottom = 0.9}}, kPage,
       {.x = 0, .y = 648, .width = 1280, .height = 1, .scale = 1}, 1, 5000},
      {"top 1.5 counts as 0.9", {.width = 1280, .crop = CropSpec{.top = 1.5}}, kPage,
       {.x = 0, .y = 648, .width = 1280, .height = 72, .scale = 1}, 72, 5000},
      {"left and right 0.9: one pixel wide", {.width = 1280, .crop = CropSpec{.right = 0.9, .left = 0.9}}, kPage,
       {.x = 1152, .y = 0, .width = 1, .height = 720, .scale = 1}, 720, 5000},
      {"width 0: one pixel wide", {.width = 0}, kUnmeasured, {.x = 0, .y = 0, .width = 1, .height = 1, .scale = 1},
       1, 1},
      {"width 0 cropped: still one pixel", {.width = 0, .crop = CropSpec{.left = 0.5}}, kUnmeasured,
       {.x = 0.5, .y = 0, .width = 1, .height = 1, .scale = 1}, 1, 1},
      {"page shorter than the frame keeps the top",
       {.width = 1280, .crop = CropSpec{.top = 0.5}}, PageMetrics{.pw = 0, .ph = 300, .vh = 720},
       {.x = 0, .y = 0, .width = 1280, .height = 360, .scale = 1}, 360, 300},
      {"measured viewport wins over the height", {.width = 1280, .height = 1000u}, PageMetrics{.pw = 0, .ph = 0, .vh = 633},
       {.x = 0, .y = 0, .width = 1280, .height = 633, .scale = 1}, 633, 633},
      {"negative measurements count as none", {.width = 1280}, PageMetrics{.pw = -1, .ph = -5000, .vh = -720},
       {.x = 0, .y = 0, .width = 1280, .height = 720, .scale = 1}, 720, 720},
      {"infinite measurements count as none", {.width = 1280}, PageMetrics{.pw = kNaN, .ph = kInfinity, .vh = kInfinity},
       {.x = 0, .y = 0, .width = 1280, .height = 720, .scale = 1}, 720, 720},
  };
  for (const Case& c : cases) {
    const ScreenshotGeometry geometry = screenshot_geometry(c.spec, c.metrics);
    expect_clip(geometry.clip, c.clip, c.label);
    EXPECT_DOUBLE_EQ(geometry.frame_height, c.frame_height) << c.label;
    // A measured page keeps its own height even below the viewport, 300 against 720; an unmeasured
    // one takes the viewport's, such as 633.
    EXPECT_DOUBLE_EQ(geometry.page_height, c.page_height) << c.label;
    const CaptureImage image = screenshot_image(geometry, c.metrics, "");
    // The frame is part of the image, so it must not be taller, even when cropping leaves a single
    // pixel.
    EXPECT_LE(image.frame_height, image.height) << c.label;
    EXPECT_GE(image.width, 1u) << c.label;
  }
  // The page width is answered as measured, 0 when the measurement is not a number.
  EXPECT_EQ(screenshot_image(screenshot_geometry({.width = 1}, {.pw = -1}), {.pw = -1}, "").page_width, -1);
  EXPECT_EQ(screenshot_image(screenshot_geometry({.width = 1}, {.pw = kNaN}), {.pw = kNaN}, "").page_width, 0);
}

TEST(CaptureGeometry, WritesTheScrollPositionInPlainNotation) {
  struct Case {
    double scroll_depth;
    PageMetrics metrics;
    std::string script;
  };
  // The script must not contain an exponent, which default number formatting would give for 1e-7
  // and 1e20. A page of 721 has 721 - 720 = 1 scrollable pixel, so a fraction such as 0.1 is also
  // the target. 1e20 counts as pixels and needs the page of 1e21, or it would be cut to the page's
  // end.
  const Case cases[] = {
      {800, kPage, "window.scrollTo(0, 800);"},
      {1234.5, kPage, "window.scrollTo(0, 1234.5);"},
      {1e-7, {.pw = 0, .ph = 721, .vh = 720}, "window.scrollTo(0, 0.0000001);"},  // a fraction of 1
      {1e20, {.pw = 0, .ph = 1e21, .vh = 720}, "window.scrollTo(0, 100000000000000000000);"},
      {0.1, {.pw = 0, .ph = 721, .vh = 720}, "window.scrollTo(0, 0.1);"},
  };
  for (const Case& c : cases) {
    CaptureSpec spec = spec_1280();
    spec.scroll_depth = c.scroll_depth;
    EXPECT_EQ(screenshot_scroll_script(screenshot_geometry(spec, c.metrics)), c.script) << c.scroll_depth;
  }
}

TEST(CaptureGeometry, RoundsIntoUnsigned32BitFields) {
  // Halves go up, so 2.5 gives 3 and not the even 2. Negative values and NaN give 0, and values
  // past the top stay at 4294967295. The range has to be settled before the conversion, because
  // casting a double that does not fit an integer type is undefined in C++.
  const std::pair<double, std::uint32_t> cases[] = {
      {0, 0},          {0.4, 0},  {0.5, 1},           {1.5, 2},         {2.5, 3}, {719.5, 720},
      {-0.5, 0},       {-7, 0},   {kNaN, 0},          {-kInfinity, 0},  {4294967294.6, 4294967295u},
      {4294967295.4, 4294967295u}, {1e20, 4294967295u}, {kInfinity, 4294967295u},
  };
  for (const auto& [value, rounded] : cases) EXPECT_EQ(round_to_u32(value), rounded) << value;
}

TEST(CaptureGeometry, SizesTheSinglePdfPage) {
  struct Case {
    std::string label;
    CaptureSpec spec;
    PageMetrics metrics;
    // In CSS pixels, whereas the two paper sizes are in inches at 96 pixels each.
    double page_height;
    double paper_width;
    double paper_height;
  };
  // The height stops at 19200 pixels, which is 19200 / 96 = 200 inches, so the page of 30,000 is
  // cut there. A measurement that is zero, negative or infinite gives way to the effective height,
  // 720 / 96 = 7.5 inches. The paper width comes from the spec and not from the measured width:
  // the row with pw = 1 still expects 1280 / 96.
  const Case cases[] = {
      {"page of 5,000", spec_1280(), kPage, 5000, 1280.0 / 96, 5000.0 / 96},
      {"tall page: 200 inches", spec_1280(), kTallPage, 19200, 1280.0 / 96, 200},
      {"at the ceiling", spec_1280(), {.pw = 1, .ph = 19200, .vh = 1}, 19200, 1280.0 / 96, 200},
      {"unmeasured: the effective height", spec_1280(), kUnmeasured, 720, 1280.0 / 96, 7.5},
      {"unmeasured, height 0 raised to 1", {.width = 800, .height = 0u}, kUnmeasured, 1, 800.0 / 96, 1.0 / 96},
      {"width 0: one pixel of paper", {.width = 0}, kUnmeasured, 1, 1.0 / 96, 1.0 / 96},
      {"negative measurement", spec_1280(), {.pw = 0, .ph = -3, .vh = 0}, 720, 1280.0 / 96, 7.5},
      {"infinite measurement", spec_1280(), {.pw = 0, .ph = kInfinity, .vh = 0}, 720, 1280.0 / 96, 7.5},
  };
  for (const Case& c : cases) {
    const PdfPage page = pdf_page(c.spec, c.metrics);
    EXPECT_DOUBLE_EQ(page.page_height, c.page_height) << c.label;
    EXPECT_DOUBLE_EQ(page.paper_width, c.paper_width) << c.label;
    EXPECT_DOUBLE_EQ(page.paper_height, c.paper_height) << c.label;
    const CapturePdf pdf = pdf_result(page, c.metrics, "PDF");
    EXPECT_EQ(pdf.data, "PDF") << c.label;
    EXPECT_EQ(pdf.page_height, c.page_height) << c.label;
    // The measured width is only reported, with 0 in place of a value that is not finite.
    EXPECT_EQ(pdf.page_width, std::isfinite(c.metrics.pw) ? c.metrics.pw : 0) << c.label;
  }
}

}  // namespace
}  // namespace zarvi::capture
