/*
 * Turns a request and a page measurement into the numbers sent to the browser and the records sent
 * back. Unusable values are mostly replaced by a default or clamped, so the later arithmetic needs
 * no error path; an oversized request instead yields a message. For a screenshot,
 * screenshot_geometry comes first, and the scroll script and the image record both read its
 * result. For a PDF, pdf_page supplies the paper size and the height that pdf_result reports.
 */
#include "capture/capture_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace zarvi::capture {

namespace {

// A measured value the page really gave: JSON carries only finite numbers, and 0 means none.
bool is_measured(double value) noexcept { return std::isfinite(value) && value > 0; }

// An optional number as the arithmetic takes it. NaN cannot come out of JSON; it counts as absent
// so that no comparison below silently turns into "false".
std::optional<double> number(const std::optional<double>& value) noexcept {
  if (!value || std::isnan(*value)) return std::nullopt;
  return value;
}

double crop_side(double value) noexcept {
  // Tested before the clamp, which would pass NaN through and turn positive infinity into 0.9.
  if (!std::isfinite(value)) return 0;
  return std::clamp(value, 0.0, kCropFractionCeiling);
}

// Where a stretch begins or ends: up to 1 a fraction of the scrollable height, above 1 CSS pixels.
double page_position(double value, double scrollable) noexcept {
  return value <= 1 ? std::max(value, 0.0) * scrollable : value;
}

}  // namespace

std::uint32_t effective_height(const CaptureSpec& spec) noexcept {
  // Computed in 64 bits because width × 9 can exceed 32 bits; the quotient fits again. A width of
  // 1280 gives 720, and a width of 1 gives 0, which is raised to 1.
  const std::uint64_t height = spec.height ? *spec.height : std::uint64_t{spec.width} * 9 / 16;
  return height == 0 ? 1 : static_cast<std::uint32_t>(height);
}

std::uint32_t effective_width(const CaptureSpec& spec) noexcept { return spec.width == 0 ? 1 : spec.width; }

double capture_scale(const CaptureSpec& spec) noexcept {
  // NOTE: an infinite scale would make the clip height 0 and the image infinitely wide.
  return spec.dpr && std::isfinite(*spec.dpr) && *spec.dpr > 0 ? *spec.dpr : 1.0;
}

std::chrono::milliseconds capture_wait(const CaptureSpec& spec) noexcept {
  if (!spec.wait_ms) return kDefaultWait;
  const auto longest = static_cast<std::uint64_t>(kLongestWait.count());
  // The minimum is taken while both values are unsigned, so a huge request cannot turn negative in
  // the signed count.
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(*spec.wait_ms, longest)));
}

std::optional<std::string> oversize_message(const CaptureSpec& spec, double scale) {
  const std::uint32_t width = effective_width(spec);
  const std::uint32_t height = effective_height(spec);
  // Each side is checked in device pixels: 1920 × 1080 at scale 2 needs 3840 and passes, at scale
  // 10 it needs 19200 and is refused.
  if (width * scale <= kLargestRenderablePixels && height * scale <= kLargestRenderablePixels) return std::nullopt;
  char scale_text[32];  // the shortest text that reads back as the same double: 2 → "2"
  const auto [end, ec] = std::to_chars(scale_text, scale_text + sizeof scale_text, scale);
  return "capture: " + std::to_string(width) + " x " + std::to_string(height) + " CSS px at scale " +
         std::string(scale_text, ec == std::errc() ? end : scale_text) +
         " is larger than the browser can render (16384 device px)";
}

CropFractions crop_fractions(const CaptureSpec& spec) noexcept {
  if (!spec.crop) return {};
  return {.top = crop_side(spec.crop->top),
          .right = crop_side(spec.crop->right),
          .bottom = crop_side(spec.crop->bottom),
          .left = crop_side(spec.crop->left)};
}

ScreenshotGeometry screenshot_geometry(const CaptureSpec& spec, const PageMetrics& metrics) noexcept {
  const double h = effective_height(spec);
  const double width = effective_width(spec);
  const double scale = capture_scale(spec);
  const CropFractions crop = crop_fractions(spec);

  ScreenshotGeometry g;
  g.viewport_height = is_measured(metrics.vh) ? metrics.vh : h;
  g.page_height = is_measured(metrics.ph) ? metrics.ph : g.viewport_height;
  g.scrollable_height = std::max(g.page_height - g.viewport_height, 0.0);
  const double m = g.scrollable_height;

  // With 3000 scrollable pixels, 0.5 starts at 1500, 800 at 800, and 5000 is held to 3000. Exactly
  // 1 still counts as a fraction and means the bottom.
  g.scroll_target = std::min(page_position(number(spec.scroll_depth).value_or(0), m), m);
  const double s = g.scroll_target;
  if (const auto range_to = number(spec.range_to)) {
    // The end is resolved like the start, then made relative to it. An end above the start gives
    // 0, which leaves a stretch of one frame.
    g.range = std::max(std::min(page_position(*range_to, m), m) - s, 0.0);
  }

  // Top and bottom crops of 0.9 each would make the frame negative, hence the floor of 1.
  g.frame_height = std::max((1 - crop.top - crop.bottom) * g.viewport_height, 1.0);
  const double f = g.frame_height;

  ScreenshotClip& clip = g.clip;
  clip.x = crop.left * width;
  clip.width = std::max((1 - crop.left - crop.right) * width, 1.0);
  // The upper bound matters when the page is shorter than the viewport. With a page of 300, a
  // viewport of 800 and a top crop of 0.5, the frame is 400 and y drops from 400 to 0.
  clip.y = std::min(crop.top * g.viewport_height + s, std::max(g.page_height - f, 0.0));
  // The device-pixel ceiling is divided by the scale to compare in CSS pixels. For a page of 3800,
  // a viewport of 800, a stretch from 500 to 2000 and scale 2, the candidates are 8000, 12000,
  // 2300 and 3300, so the clip is 2300 tall.
  clip.height = std::min({kClipDevicePixelCeiling / scale, kClipHeightCeiling, g.range + f,
                          std::max(g.page_height - clip.y, f)});
  clip.scale = scale;
  return g;
}

std::optional<std::string> screenshot_scroll_script(const ScreenshotGeometry& geometry) {
  if (!(geometry.scroll_target > 0)) return std::nullopt;
  // Shortest text that reads back as the same double, without an exponent: 800 → "800".
  char buffer[400];  // the longest fixed-notation double has 309 integer digits
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, geometry.scroll_target, std::chars_format::fixed);
  if (ec != std::errc()) return std::nullopt;  // unreachable: the buffer fits every finite double
  return "window.scrollTo(0, " + std::string(buffer, end) + ");";
}

CaptureImage screenshot_image(const ScreenshotGeometry& geometry, const PageMetrics& metrics, std::string data) {
  // Also caps the reported frame height, since the ceilings can leave the clip shorter than one
  // frame.
  const std::uint32_t height = round_to_u32(geometry.clip.height);
  return {.data = std::move(data),
          .width = round_to_u32(geometry.clip.width),
          .height = height,
          .frame_height = std::min(height, round_to_u32(geometry.frame_height)),
          .page_width = std::isfinite(metrics.pw) ? metrics.pw : 0.0,
          .page_height = geometry.page_height,
          .scroll_y = geometry.clip.y};
}

PdfPage pdf_page(const CaptureSpec& spec, const PageMetrics& metrics) noexcept {
  // A measured height of 25000 is cut to 19200, which makes the paper 200 inches tall.
  const double height =
      is_measured(metrics.ph) ? std::min(metrics.ph, kPdfPageHeightCeiling) : static_cast<double>(effective_height(spec));
  return {.page_height = height,
          .paper_width = effective_width(spec) / kCssPixelsPerInch,
          .paper_height = height / kCssPixelsPerInch};
}

CapturePdf pdf_result(const PdfPage& page, const PageMetrics& metrics, std::string data) {
  return {.data = std::move(data),
          .page_width = std::isfinite(metrics.pw) ? metrics.pw : 0.0,
          .page_height = page.page_height};
}

std::uint32_t round_to_u32(double value) noexcept {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  const double rounded = std::round(value);
  // Written as a negation so that NaN, for which every comparison is false, also ends here.
  if (!(rounded > 0)) return 0;
  // Must precede the cast, because converting an out-of-range double to an integer is undefined.
  if (rounded >= static_cast<double>(kMax)) return kMax;
  return static_cast<std::uint32_t>(rounded);
}

}  // namespace zarvi::capture
