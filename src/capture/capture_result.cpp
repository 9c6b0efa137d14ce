#include "capture/capture_result.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "base/json_write.h"

namespace zarvi::capture {

// The data is moved into the document: a capture answer can be tens of megabytes.
std::string capture_png_result_to_json(CaptureImage image) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["data"] = std::move(image.data);
  out["width"] = image.width;
  out["height"] = image.height;
  out["frameHeight"] = image.frame_height;
  out["pageWidth"] = image.page_width;
  out["pageHeight"] = image.page_height;
  out["scrollY"] = image.scroll_y;
  return base::to_json_text(out);
}

std::string capture_pdf_result_to_json(CapturePdf pdf) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["data"] = std::move(pdf.data);
  out["pageWidth"] = pdf.page_width;
  out["pageHeight"] = pdf.page_height;
  return base::to_json_text(out);
}

}  // namespace zarvi::capture
