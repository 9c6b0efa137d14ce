// CaptureSpec: the one argument `spec` of `capture_page` and `capture_page_pdf`, read from the
// call's JSON by the argument reader (object or array form, the reader's own error texts).
// Reading checks JSON kinds and integer ranges only: absent optional keys stay absent, and every
// default, limit and clamp is applied where the capture uses the value (capture_geometry.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "base/json_args.h"
#include "base/json_read.h"
#include "base/result.h"

namespace zarvi::capture {

// The share of the frame cut away on each side, as read: any number, negative or above 1.
struct CropSpec {
  double top = 0;
  double right = 0;
  double bottom = 0;
  double left = 0;

  friend bool operator==(const CropSpec&, const CropSpec&) = default;
};

// Absent sides are 0 in both forms; the array form holds up to four sides in field order.
inline auto json_record(std::type_identity<CropSpec>) {
  using base::WhenAbsent;
  return base::record("CropSpec",                                                  //
                      base::field("top", &CropSpec::top, WhenAbsent::UseDefault),      //
                      base::field("right", &CropSpec::right, WhenAbsent::UseDefault),  //
                      base::field("bottom", &CropSpec::bottom, WhenAbsent::UseDefault),
                      base::field("left", &CropSpec::left, WhenAbsent::UseDefault));
}

struct CaptureSpec {
  std::string url{};
  std::uint32_t width = 0;  // CSS pixels
  std::optional<std::uint32_t> height{};
  std::optional<double> scroll_depth{};
  std::optional<double> range_to{};
  std::optional<std::uint64_t> wait_ms{};
  std::optional<double> dpr{};
  std::optional<std::string> css{};
  std::optional<CropSpec> crop{};

  friend bool operator==(const CaptureSpec&, const CaptureSpec&) = default;
};

// The array form must hold all nine values (null for an absent optional one).
inline auto json_record(std::type_identity<CaptureSpec>) {
  return base::record("CaptureSpec",                                      //
                      base::field("url", &CaptureSpec::url),                //
                      base::field("width", &CaptureSpec::width),            //
                      base::field("height", &CaptureSpec::height),          //
                      base::field("scrollDepth", &CaptureSpec::scroll_depth),  //
                      base::field("rangeTo", &CaptureSpec::range_to),       //
                      base::field("waitMs", &CaptureSpec::wait_ms),         //
                      base::field("dpr", &CaptureSpec::dpr),                //
                      base::field("css", &CaptureSpec::css),                //
                      base::field("crop", &CaptureSpec::crop));
}

// Reads the argument `spec` of the call, with the argument-error texts the page sees
// ("invalid args `spec` for command `capture_page`: missing field `url`").
[[nodiscard]] Result<CaptureSpec> read_capture_spec(const base::Args& args);

// Whether the address may be captured: it begins "http://" or "https://", byte for byte, so an
// upper-case scheme is refused.
[[nodiscard]] bool has_capturable_url(const CaptureSpec& spec) noexcept;

}  // namespace zarvi::capture
