#include "capture/capture_browser.h"

#include <utility>

#include "capture/devtools/launch_options.h"

namespace zarvi::capture {

namespace {

using devtools::Json;

constexpr std::string_view kStylePrefix =
    "(function(){var s=document.createElement('style');s.setAttribute('data-zarvi-userstyle','');s.textContent=";
constexpr std::string_view kStyleSuffix = ";(document.head||document.documentElement).appendChild(s);})();";

// The characters with Unicode's White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point that starts at `at` and its length in bytes; text read from JSON is valid UTF-8.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (at + length > text.size()) return {0xFFFD, 1};
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return {c, length};
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto [c, length] = decode_at(text, 0);
    if (!is_white_space(c)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto [c, length] = decode_at(text, start);
    if (!is_white_space(c)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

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

std::optional<std::string> user_style_script(std::string_view css) {
  const std::string_view style = trim_white_space(css);
  if (style.empty()) return std::nullopt;
  std::string script(kStylePrefix);
  script += json_string_literal(style);
  script += kStyleSuffix;
  return script;
}

PageMetrics page_metrics_from_result(const Json& result) {
  const auto value = result.find("value");
  if (value == result.end() || !value->is_string()) return {};
  const Json parsed = Json::parse(value->get_ref<const std::string&>(), nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return {};
  return PageMetrics{.pw = number_under(parsed, "pw"), .ph = number_under(parsed, "ph"), .vh = number_under(parsed, "vh")};
}

Result<void> capture_navigate(devtools::Tab& tab, const CaptureSpec& spec) {
  Result<devtools::Navigation> navigation = tab.start_navigation(spec.url);
  if (!navigation) return fail("navigate: " + navigation.error());
  if (Result<void> loaded = navigation->wait(tab.default_deadline()); !loaded) return fail("load: " + loaded.error());
  if (spec.css) {
    // A style that cannot be added leaves the page as it is; the capture goes on.
    if (const std::optional<std::string> script = user_style_script(*spec.css)) {
      (void)tab.evaluate(*script, devtools::AwaitPromise::No);
    }
  }
  return {};
}

PageMetrics capture_page_metrics(devtools::Tab& tab) {
  const Result<Json> result = tab.evaluate(kPageMetricsScript, devtools::AwaitPromise::No);
  if (!result) return {};
  return page_metrics_from_result(*result);
}

Result<CaptureBrowser> capture_launch_headless(const CaptureSpec& spec, std::uint32_t height,
                                               const std::optional<std::filesystem::path>& profile_dir) {
  if (!has_capturable_url(spec)) return fail(std::string(kNotCapturableMessage));
  const devtools::LaunchOptions options{
      .headless = devtools::Headless::Yes,
      .user_data_dir = profile_dir,
      .window_size = devtools::WindowSize{.width = spec.width, .height = height},
  };
  Result<std::unique_ptr<devtools::Browser>> browser = devtools::Browser::launch(options);
  if (!browser) return fail("launch chrome: " + browser.error());
  Result<devtools::Tab> tab = (*browser)->new_tab(std::chrono::steady_clock::now() + kCaptureTabTimeout);
  if (!tab) return fail("new tab: " + tab.error());
  tab->set_default_timeout(kCaptureTabTimeout);
  ZARVI_TRY(capture_navigate(*tab, spec));
  return CaptureBrowser{.browser = std::move(*browser), .tab = std::move(*tab)};
}

}  // namespace zarvi::capture
