// Fuzzes the capture request: the input is a JSON document, read as the argument `spec` (and as a
// whole arguments object). A record that reads, written again as an object or as an array, reads
// back as the same record; the capture arithmetic on it, with no measurement and with a measurement
// made of the record's own numbers, stays inside its limits; the answers' JSON texts read back.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json_args.h"
#include "capture/capture_geometry.h"
#include "capture/capture_result.h"
#include "capture/capture_spec.h"
#include "fuzz_check.h"

namespace {

using zarvi::capture::CaptureSpec;

// Every refusal has to open with this text and carry something after it. It names `spec` even when
// the whole document was passed as the arguments, so read_and_check can use one prefix for both of
// its callers.
constexpr std::string_view kPrefix = "invalid args `spec` for command `capture_page`: ";

// An empty optional becomes an explicit null, which holds its place in the array form, where a
// skipped value would shift all later ones.
nlohmann::json optional_json(const auto& value) { return value ? nlohmann::json(*value) : nlohmann::json(); }

nlohmann::json crop_json(const CaptureSpec& spec) {
  if (!spec.crop) return nullptr;
  return {{"top", spec.crop->top}, {"right", spec.crop->right}, {"bottom", spec.crop->bottom}, {"left", spec.crop->left}};
}

// Takes a record the reader has already accepted, so a refusal here means the reader rejects its
// own values once they are spelled out in full.
void check_read_back(const CaptureSpec& spec) {
  const nlohmann::json object = {{"url", spec.url},
                                 {"width", spec.width},
                                 {"height", optional_json(spec.height)},
                                 {"scrollDepth", optional_json(spec.scroll_depth)},
                                 {"rangeTo", optional_json(spec.range_to)},
                                 {"waitMs", optional_json(spec.wait_ms)},
                                 {"dpr", optional_json(spec.dpr)},
                                 {"css", optional_json(spec.css)},
                                 {"crop", crop_json(spec)}};
  // The order here is the position each field is read from, so it must follow the reader's order.
  // The library makes this list an array, not an object, because its elements are not all pairs
  // led by a string.
  const nlohmann::json array = {spec.url, spec.width, optional_json(spec.height), optional_json(spec.scroll_depth),
                                optional_json(spec.range_to), optional_json(spec.wait_ms), optional_json(spec.dpr),
                                optional_json(spec.css), crop_json(spec)};
  for (const nlohmann::json& form : {object, array}) {
    const auto again =
        zarvi::capture::read_capture_spec(zarvi::base::Args("capture_page", nlohmann::json{{"spec", form}}));
    ZARVI_FUZZ_CHECK(again.has_value());
    ZARVI_FUZZ_CHECK(*again == spec);
  }
}

// The metrics may be any numbers, even zero or negative, while `spec` must have come from the
// reader. The limits below have to hold for every such pair.
void check_geometry(const CaptureSpec& spec, const zarvi::capture::PageMetrics& metrics) {
  using namespace zarvi::capture;
  const double h = effective_height(spec);
  ZARVI_FUZZ_CHECK(h >= 1 && effective_width(spec) >= 1);
  const double scale = capture_scale(spec);
  ZARVI_FUZZ_CHECK(std::isfinite(scale) && scale > 0);
  const auto wait = capture_wait(spec);
  ZARVI_FUZZ_CHECK(wait.count() >= 0 && wait <= kLongestWait);
  const CropFractions crop = crop_fractions(spec);
  for (const double side : {crop.top, crop.right, crop.bottom, crop.left}) {
    ZARVI_FUZZ_CHECK(side >= 0 && side <= kCropFractionCeiling);
  }

  const ScreenshotGeometry g = screenshot_geometry(spec, metrics);
  ZARVI_FUZZ_CHECK(g.viewport_height > 0 && g.page_height > 0);
  ZARVI_FUZZ_CHECK(g.scroll_target >= 0 && g.scroll_target <= g.scrollable_height);
  ZARVI_FUZZ_CHECK(g.range >= 0 && g.frame_height >= 1);
  ZARVI_FUZZ_CHECK(g.clip.x >= 0 && g.clip.y >= 0 && g.clip.width >= 1);
  ZARVI_FUZZ_CHECK(g.clip.height > 0 && g.clip.height <= kClipHeightCeiling);
  // The product of height and scale can round to just above the ceiling, so a relative slack of
  // one part in 10^12 is allowed.
  ZARVI_FUZZ_CHECK(g.clip.height * g.clip.scale <= kClipDevicePixelCeiling * (1 + 1e-12));
  if (const auto script = screenshot_scroll_script(g)) {
    ZARVI_FUZZ_CHECK(script->starts_with("window.scrollTo(0, ") && script->ends_with(");"));
    // A number in exponent form, such as 1e+21, would show up as an `e`. The fixed part of the
    // script has no such letter, so searching the whole text is enough.
    ZARVI_FUZZ_CHECK(script->find('e') == std::string::npos);
    ZARVI_FUZZ_CHECK(g.scroll_target > 0);
  }
  const CaptureImage image = screenshot_image(g, metrics, "iVBORw0KGgo=");
  ZARVI_FUZZ_CHECK(image.frame_height <= image.height && image.width >= 1);
  // Parsing without exceptions turns malformed text into a discarded value, which fails
  // is_object() before at() can throw. The count of 7 must change along with the members of the
  // result.
  const auto image_json = nlohmann::json::parse(capture_png_result_to_json(image), nullptr, false);
  ZARVI_FUZZ_CHECK(image_json.is_object() && image_json.size() == 7);
  // The comparison is exact, so the writer must print enough digits for the same double to read
  // back.
  ZARVI_FUZZ_CHECK(image_json.at("scrollY").get<double>() == image.scroll_y);

  const PdfPage page = pdf_page(spec, metrics);
  // A page may pass the ceiling in one case only, when its height is exactly the effective height
  // of the record.
  ZARVI_FUZZ_CHECK(page.page_height > 0 && (page.page_height <= kPdfPageHeightCeiling || page.page_height == h));
  ZARVI_FUZZ_CHECK(page.paper_width > 0 && page.paper_height > 0);
  const auto pdf_json =
      nlohmann::json::parse(capture_pdf_result_to_json(pdf_result(page, metrics, "JVBERi0=")), nullptr, false);
  ZARVI_FUZZ_CHECK(pdf_json.is_object() && pdf_json.at("pageHeight").get<double>() == page.page_height);
}

void read_and_check(const zarvi::base::Args& args) {
  const auto spec = zarvi::capture::read_capture_spec(args);
  if (!spec) {
    ZARVI_FUZZ_CHECK(spec.error().starts_with(kPrefix));
    ZARVI_FUZZ_CHECK(spec.error().size() > kPrefix.size());
    return;
  }
  check_read_back(*spec);
  check_geometry(*spec, {});
  // The record's own numbers serve as the measurement, so the input steers both sides of the
  // arithmetic. With dpr 2 and no rangeTo, for example, pw is 2 and vh is 0.
  check_geometry(*spec, {.pw = spec->dpr.value_or(0),
                         .ph = spec->scroll_depth.value_or(0),
                         .vh = spec->range_to.value_or(0)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  nlohmann::json payload = nlohmann::json::parse(input, nullptr, /*allow_exceptions=*/false);
  if (payload.is_discarded()) return 0;
  read_and_check(zarvi::base::Args("capture_page", payload));
  // This call moves the payload away, so it has to come after the one that reads it whole. A bare
  // record reaches the reader through this wrapping, and a document with its own `spec` member
  // through the call above.
  read_and_check(zarvi::base::Args("capture_page", nlohmann::json{{"spec", std::move(payload)}}));
  return 0;
}
