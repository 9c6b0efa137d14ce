/*
 * Starts a headless browser, opens a tab at the requested size, loads the page with optional user
 * CSS, and measures it. capture_launch_headless sets the viewport before it navigates, so the page
 * is laid out at that size from the start. Failures to launch, open a tab or load end the capture
 * with a message naming the stage. A failed viewport override, style or measurement does not.
 */
#include "capture/capture_browser.h"

#include <utility>

#include "base/utf8.h"
#include "capture/capture_geometry.h"
#include "capture/devtools/launch_options.h"

namespace zarvi::capture {

namespace {

using devtools::Json;

// The CSS goes between these two pieces as a quoted string. The suffix attaches the style to the
// root element when the document has no head.
constexpr std::string_view kStylePrefix =
    "(function(){var s=document.createElement('style');s.setAttribute('data-zarvi-userstyle','');s.textContent=";
constexpr std::string_view kStyleSuffix = ";(document.head||document.documentElement).appendChild(s);})();";

// A JSON string is also a valid JavaScript literal, so quotes, backslashes and newlines in the CSS
// cannot end the statement early. Text that cannot be dumped, such as ill-formed UTF-8, becomes an
// empty literal and the script still parses.
std::string json_string_literal(std::string_view text) {
  try {
    return Json(std::string(text)).dump();
  } catch (const Json::exception&) {
    return "\"\"";
  }
}

double number_under(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_number() ? found->get<double>() : 0;
}

}  // namespace

// Blank CSS gives no script, which spares the caller an evaluation.
std::optional<std::string> user_style_script(std::string_view css) {
  const std::string_view style = base::trim_unicode_white_space(css);
  if (style.empty()) return std::nullopt;
  std::string script(kStylePrefix);
  script += json_string_literal(style);
  script += kStyleSuffix;
  return script;
}

PageMetrics page_metrics_from_result(const Json& result) {
  const auto value = result.find("value");
  if (value == result.end() || !value->is_string()) return {};
  // The script's result is JSON text inside a JSON string, hence the second parse. With exceptions
  // off, bad text gives a discarded value, which the object test below turns into default metrics.
  const Json parsed = Json::parse(value->get_ref<const std::string&>(), nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return {};
  return PageMetrics{.pw = number_under(parsed, "pw"), .ph = number_under(parsed, "ph"), .vh = number_under(parsed, "vh")};
}

Result<void> set_capture_viewport(devtools::Tab& tab, std::uint32_t width, std::uint32_t height) {
  ZARVI_TRY(tab.send("Emulation.setDeviceMetricsOverride", {{"width", width},
                                                            {"height", height},
                                                            {"deviceScaleFactor", 1},
                                                            {"mobile", false},
                                                            {"dontSetVisibleSize", true}}));
  return {};
}

Result<void> capture_navigate(devtools::Tab& tab, const CaptureSpec& spec) {
  Result<devtools::Navigation> navigation = tab.start_navigation(spec.url);
  if (!navigation) return fail("navigate: " + navigation.error());
  // The style is added only after the load has finished, so it goes into the loaded document. The
  // wait uses the tab's default timeout, which capture_launch_headless sets beforehand.
  if (Result<void> loaded = navigation->wait(tab.default_deadline()); !loaded) return fail("load: " + loaded.error());
  if (spec.css) {
    // A style that cannot be added leaves the page as it is; the capture goes on.
    if (const std::optional<std::string> script = user_style_script(*spec.css)) {
      (void)tab.evaluate(*script, devtools::AwaitPromise::No);
    }
  }
  return {};
}

// A failed evaluation and an unreadable result both give default metrics, so callers cannot tell
// them apart.
PageMetrics capture_page_metrics(devtools::Tab& tab) {
  const Result<Json> result = tab.evaluate(kPageMetricsScript, devtools::AwaitPromise::No);
  if (!result) return {};
  return page_metrics_from_result(*result);
}

Result<CaptureBrowser> capture_launch_headless(const CaptureSpec& spec, std::uint32_t height,
                                               const std::optional<std::filesystem::path>& profile_dir) {
  // Checked first, so that no browser is started for a URL that cannot be captured.
  if (!has_capturable_url(spec)) return fail(std::string(kNotCapturableMessage));
  const std::uint32_t width = effective_width(spec);  // a window 0 wide never renders a frame
  const devtools::LaunchOptions options{
      .headless = devtools::Headless::Yes,
      .user_data_dir = profile_dir,
      .window_size = devtools::WindowSize{.width = width, .height = height},
  };
  Result<std::unique_ptr<devtools::Browser>> browser = devtools::Browser::launch(options);
  if (!browser) return fail("launch chrome: " + browser.error());
  // The tab's own default timeout can be set only once the tab exists, so opening it takes an
  // explicit deadline.
  Result<devtools::Tab> tab = (*browser)->new_tab(std::chrono::steady_clock::now() + kCaptureTabTimeout);
  if (!tab) return fail("new tab: " + tab.error());
  tab->set_default_timeout(kCaptureTabTimeout);
  // The headless window's viewport is smaller than the window (the browser keeps room for its
  // own bar): the page is laid out at exactly the size asked for.
  (void)set_capture_viewport(*tab, width, height);
  ZARVI_TRY(capture_navigate(*tab, spec));
  // The browser is handed over with its tab, because the local owner would otherwise destroy it on
  // return. That is what happens on the failure paths above.
  return CaptureBrowser{.browser = std::move(*browser), .tab = std::move(*tab)};
}

}  // namespace zarvi::capture
