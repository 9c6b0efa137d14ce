/*
 * Reads the capture argument and tests its address in separate steps, so a refused scheme still
 * reads without error.
 */
#include "capture/capture_spec.h"

#include <string_view>

namespace zarvi::capture {

Result<CaptureSpec> read_capture_spec(const base::Args& args) { return args.get<CaptureSpec>("spec"); }

bool has_capturable_url(const CaptureSpec& spec) noexcept {
  const std::string_view url = spec.url;
  return url.starts_with("http://") || url.starts_with("https://");
}

}  // namespace zarvi::capture
