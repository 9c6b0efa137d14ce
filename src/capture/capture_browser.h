// The browser steps every capture shares: launching a fresh headless browser with the page loaded
// in its one tab, loading a page in a tab (with the request's user style added afterwards), and
// measuring the loaded page. They block their thread until the browser answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "capture/capture_spec.h"
#include "capture/devtools/browser.h"
#include "capture/devtools/tab.h"
#include "capture/page_metrics.h"

namespace zarvi::capture {

inline constexpr std::string_view kNotCapturableMessage = "Only http(s) URLs can be captured.";
// Bounds every wait on a capture tab, the page load included.
inline constexpr std::chrono::seconds kCaptureTabTimeout{30};

// A headless browser launched for one capture and its tab. Releasing it ends the browser.
struct CaptureBrowser {
  std::unique_ptr<devtools::Browser> browser;
  devtools::Tab tab;
};

// Launches a headless browser with a window and a viewport of the effective width × `height` (on
// `profile_dir` when given), opens a tab and loads the page there. Nothing is left running when it fails.
[[nodiscard]] Result<CaptureBrowser> capture_launch_headless(const CaptureSpec& spec, std::uint32_t height,
                                                             const std::optional<std::filesystem::path>& profile_dir);

// Lays the tab's pages out in a viewport of exactly `width` × `height` CSS pixels at one device
// pixel each (the screenshot scales on its own), whatever the window's size.
[[nodiscard]] Result<void> set_capture_viewport(devtools::Tab& tab, std::uint32_t width, std::uint32_t height);

// Loads `spec.url` in the tab and waits for the load; then adds the user style, if any.
[[nodiscard]] Result<void> capture_navigate(devtools::Tab& tab, const CaptureSpec& spec);

// The page as it stands now; zeros for whatever cannot be measured.
[[nodiscard]] PageMetrics capture_page_metrics(devtools::Tab& tab);

// The script that appends `css` (trimmed of Unicode white space) as a style element, or nothing
// when no style is left.
[[nodiscard]] std::optional<std::string> user_style_script(std::string_view css);

// The metrics in the result of the measuring script: its value must be a JSON string holding an
// object; each of "pw", "ph", "vh" is read on its own and is 0 unless it is a number.
[[nodiscard]] PageMetrics page_metrics_from_result(const devtools::Json& result);

// The expression that measures the page.
inline constexpr std::string_view kPageMetricsScript =
    "JSON.stringify({pw: document.documentElement.scrollWidth, ph: Math.max(document.body ? "
    "document.body.scrollHeight : 0, document.documentElement.scrollHeight), vh: window.innerHeight})";

}  // namespace zarvi::capture
