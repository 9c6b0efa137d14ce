// The arithmetic of a capture: the values derived from a CaptureSpec (effective height and width,
// scale, wait, crop fractions), the stretch of the page a screenshot covers, the size of the one
// PDF page, and the answer records built from them. Pure functions of the record and of the
// page's measurement; all geometry is in CSS pixels as doubles until the final rounding.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "capture/capture_result.h"
#include "capture/capture_spec.h"
#include "capture/page_metrics.h"

namespace zarvi::capture {

inline constexpr std::chrono::milliseconds kDefaultWait{500};
inline constexpr std::chrono::milliseconds kPdfScrollPause{150};
inline constexpr double kCropFractionCeiling = 0.9;
// A PNG stays at most 16,000 device pixels tall, and never more than 12,000 CSS pixels.
inline constexpr double kClipDevicePixelCeiling = 16000;
inline constexpr double kClipHeightCeiling = 12000;
// 200 inches of paper.
inline constexpr double kPdfPageHeightCeiling = 19200;
inline constexpr double kCssPixelsPerInch = 96;
// The longest wait: a longer one would hold the capture session's lock for as long.
inline constexpr std::chrono::milliseconds kLongestWait{60000};
// Chromium's compositor renders no frame wider or taller than this many device pixels; a capture
// that needs one would only end in the browser's time-out.
inline constexpr double kLargestRenderablePixels = 16384;

// `height` when present, else `width` × 9 / 16 rounded down; then at least 1.
[[nodiscard]] std::uint32_t effective_height(const CaptureSpec& spec) noexcept;
// `width`, or 1 when it is 0.
[[nodiscard]] std::uint32_t effective_width(const CaptureSpec& spec) noexcept;
// Device pixels per CSS pixel: `dpr` when it is a finite number above 0, else 1.
[[nodiscard]] double capture_scale(const CaptureSpec& spec) noexcept;
// `waitMs`, or 500 ms when absent; at most kLongestWait.
[[nodiscard]] std::chrono::milliseconds capture_wait(const CaptureSpec& spec) noexcept;

// "capture: {W} x {h} CSS px at scale {scale} is larger than the browser can render (16384 device
// px)" when the effective width or height times `scale` exceeds what the browser renders, else
// nothing.
[[nodiscard]] std::optional<std::string> oversize_message(const CaptureSpec& spec, double scale);

struct CropFractions {
  double top = 0;
  double right = 0;
  double bottom = 0;
  double left = 0;

  friend bool operator==(const CropFractions&, const CropFractions&) = default;
};

// Each side clamped to 0…0.9; 0 when `crop` is absent or the side is not a finite number.
[[nodiscard]] CropFractions crop_fractions(const CaptureSpec& spec) noexcept;

// The `clip` of Page.captureScreenshot.
struct ScreenshotClip {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double scale = 1;
};

struct ScreenshotGeometry {
  double viewport_height = 0;    // measured, else the effective height
  double page_height = 0;        // measured, else the viewport height
  double scrollable_height = 0;  // page minus viewport, at least 0
  double scroll_target = 0;      // where the stretch begins, 0…scrollable_height
  double range = 0;              // how far the stretch reaches below the scroll target
  double frame_height = 0;       // one cropped frame, at least 1
  ScreenshotClip clip{};
};

// The stretch a screenshot covers, from the measurement taken before scrolling and waiting.
[[nodiscard]] ScreenshotGeometry screenshot_geometry(const CaptureSpec& spec, const PageMetrics& metrics) noexcept;

// "window.scrollTo(0, 2140);" when the stretch begins below the top, else nothing to evaluate.
[[nodiscard]] std::optional<std::string> screenshot_scroll_script(const ScreenshotGeometry& geometry);

// The answer of `capture_page` for a screenshot reply's base64 `data`.
[[nodiscard]] CaptureImage screenshot_image(const ScreenshotGeometry& geometry, const PageMetrics& metrics,
                                            std::string data);

struct PdfPage {
  double page_height = 0;     // CSS pixels: the measured page up to 19,200, else the effective height
  double paper_width = 0;     // inches: effective width / 96
  double paper_height = 0;    // inches: page height / 96
};

// The single page of a PDF, from the measurement taken after the wait.
[[nodiscard]] PdfPage pdf_page(const CaptureSpec& spec, const PageMetrics& metrics) noexcept;

// The answer of `capture_page_pdf` for a print reply's base64 `data`.
[[nodiscard]] CapturePdf pdf_result(const PdfPage& page, const PageMetrics& metrics, std::string data);

// Rounded to the nearest whole number, halves away from zero; negative or not a number gives 0,
// anything above 4,294,967,295 gives 4,294,967,295.
[[nodiscard]] std::uint32_t round_to_u32(double value) noexcept;

}  // namespace zarvi::capture
