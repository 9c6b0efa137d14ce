// CaptureImage and CapturePdf: the answers of `capture_page` and `capture_page_pdf`, and their
// compact JSON text, keys in field order. `data` is the browser's base64 text, passed on unchanged.
#pragma once

#include <cstdint>
#include <string>

namespace zarvi::capture {

struct CaptureImage {
  std::string data{};              // PNG, base64
  std::uint32_t width = 0;         // CSS pixels of the captured stretch
  std::uint32_t height = 0;
  std::uint32_t frame_height = 0;  // one cropped frame, never more than `height`
  double page_width = 0;           // 0 when the page gave no measurement
  double page_height = 0;
  double scroll_y = 0;             // top of the stretch on the page

  friend bool operator==(const CaptureImage&, const CaptureImage&) = default;
};

struct CapturePdf {
  std::string data{};      // PDF, base64
  double page_width = 0;   // 0 when the page gave no measurement
  double page_height = 0;  // height of the single PDF page

  friend bool operator==(const CapturePdf&, const CapturePdf&) = default;
};

// {"data":…,"width":…,"height":…,"frameHeight":…,"pageWidth":…,"pageHeight":…,"scrollY":…}
// Whole floats are written with ".0", non-finite ones as null. Never fails.
[[nodiscard]] std::string capture_png_result_to_json(CaptureImage image);
// {"data":…,"pageWidth":…,"pageHeight":…}
[[nodiscard]] std::string capture_pdf_result_to_json(CapturePdf pdf);

}  // namespace zarvi::capture
