#include "capture/capture_pipeline.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "capture/capture_browser.h"
#include "capture/capture_geometry.h"
#include "capture/capture_profile.h"
#include "capture/devtools/browser.h"
#include "capture/devtools/temp_profile.h"

namespace zarvi::capture {

namespace {

using devtools::AwaitPromise;
using devtools::Json;

Result<std::string> reply_data(Result<Json> reply, std::string_view prefix) {
  if (!reply) return fail(std::string(prefix) + reply.error());
  const auto data = reply->find("data");
  if (data == reply->end() || !data->is_string()) return fail(std::string(prefix) + "the browser's answer has no data");
  return std::move(data->get_ref<std::string&>());
}

// The held sign-in browser's tab gets the capture's viewport; the browser stays as it is.
template <class Produce>
auto capture_in_held_browser(devtools::Tab& tab, const CaptureSpec& spec, Produce& produce)
    -> decltype(produce(tab, spec)) {
  tab.set_default_timeout(kCaptureTabTimeout);
  (void)set_capture_viewport(tab, spec.width, effective_height(spec));
  decltype(produce(tab, spec)) result = [&]() -> decltype(produce(tab, spec)) {
    ZARVI_TRY(capture_navigate(tab, spec));
    (void)tab.bring_to_front();
    return produce(tab, spec);
  }();
  (void)tab.close();
  return result;
}

template <class Produce>
auto capture_in_headless_browser(const CaptureSpec& spec, const std::optional<std::filesystem::path>& profile_dir,
                                 Produce& produce) -> decltype(produce(std::declval<devtools::Tab&>(), spec)) {
  CaptureBrowser launched = ZARVI_TRY(capture_launch_headless(spec, effective_height(spec), profile_dir));
  return produce(launched.tab, spec);  // the browser ends when `launched` goes
}

// The choice of browser. The session's lock is held whenever the held browser or the saved
// profile is used, so such captures, the sign-in and its clearing never overlap in this process.
// `scale` is what the product renders at: the PNG's scale, 1 for the PDF.
template <class Produce>
auto capture_blocking(const SessionRefs& session, const std::filesystem::path& profile_dir, const CaptureSpec& spec,
                      double scale, Produce produce) -> decltype(produce(std::declval<devtools::Tab&>(), spec)) {
  if (!has_capturable_url(spec)) return fail(std::string(kNotCapturableMessage));
  // Refused before any browser starts: it could only end in the browser's time-out.
  if (std::optional<std::string> oversize = oversize_message(spec, scale)) return fail(std::move(*oversize));
  // Profile folders of captures that were killed outright are removed here; live ones stay.
  devtools::TempProfile::remove_abandoned();
  std::optional<SigninSlotLock::Guard> slot(session.slot->lock_ignoring_poison());
  if ((*slot)->browser) {
    Result<devtools::Tab> tab = (*slot)->browser->new_tab(std::chrono::steady_clock::now() + kCaptureTabTimeout);
    if (tab) return capture_in_held_browser(*tab, spec, produce);
    // The window is gone (closed by hand, or crashed): forget it and capture without it.
    std::shared_ptr<devtools::Browser> stale = std::move((*slot)->browser);
    session.signed_in->store(false, std::memory_order_relaxed);
    stale.reset();
  }
  if (!signin_marker_present(profile_dir)) {
    slot.reset();
    return capture_in_headless_browser(spec, std::nullopt, produce);
  }
  if (capture_profile_in_use(profile_dir)) return fail(std::string(kProfileInUseMessage));
  return capture_in_headless_browser(spec, profile_dir, produce);
}

void sleep_for(std::chrono::milliseconds pause) {
  if (pause > std::chrono::milliseconds::zero()) std::this_thread::sleep_for(pause);
}

}  // namespace

Result<CaptureImage> capture_screenshot(devtools::Tab& tab, const CaptureSpec& spec) {
  // Measured once, before scrolling: the stretch is chosen on the page as loaded.
  const PageMetrics metrics = capture_page_metrics(tab);
  const ScreenshotGeometry geometry = screenshot_geometry(spec, metrics);
  if (const std::optional<std::string> scroll = screenshot_scroll_script(geometry)) {
    (void)tab.evaluate(*scroll, AwaitPromise::No);
  }
  sleep_for(capture_wait(spec));
  const ScreenshotClip& clip = geometry.clip;
  std::string data = ZARVI_TRY(reply_data(
      tab.send("Page.captureScreenshot",
               {{"format", "png"},
                {"clip", {{"x", clip.x}, {"y", clip.y}, {"width", clip.width}, {"height", clip.height}, {"scale", clip.scale}}},
                {"fromSurface", true},
                {"captureBeyondViewport", true}}),
      "screenshot: "));
  return screenshot_image(geometry, metrics, std::move(data));
}

Result<CapturePdf> capture_print_pdf(devtools::Tab& tab, const CaptureSpec& spec) {
  (void)tab.send("Emulation.setEmulatedMedia", {{"media", "screen"}});
  // A pass to the bottom and back lets pages that load content on scroll fetch it before printing.
  (void)tab.evaluate("window.scrollTo(0, document.body ? document.body.scrollHeight : 0);", AwaitPromise::No);
  sleep_for(kPdfScrollPause);
  (void)tab.evaluate("window.scrollTo(0, 0);", AwaitPromise::No);
  sleep_for(capture_wait(spec));
  const PageMetrics metrics = capture_page_metrics(tab);
  const PdfPage page = pdf_page(spec, metrics);
  std::string data = ZARVI_TRY(reply_data(tab.send("Page.printToPDF", {{"printBackground", true},
                                                                        {"scale", 1},
                                                                        {"paperWidth", page.paper_width},
                                                                        {"paperHeight", page.paper_height},
                                                                        {"marginTop", 0},
                                                                        {"marginBottom", 0},
                                                                        {"marginLeft", 0},
                                                                        {"marginRight", 0},
                                                                        {"pageRanges", "1"}}),
                                          "print to pdf: "));
  return pdf_result(page, metrics, std::move(data));
}

Result<CaptureImage> capture_png_blocking(const SessionRefs& session, const std::filesystem::path& profile_dir,
                                          const CaptureSpec& spec) {
  return capture_blocking(session, profile_dir, spec, capture_scale(spec), capture_screenshot);
}

Result<CapturePdf> capture_pdf_blocking(const SessionRefs& session, const std::filesystem::path& profile_dir,
                                        const CaptureSpec& spec) {
  // The PDF is printed, not composited at `dpr`: only its viewport must fit.
  return capture_blocking(session, profile_dir, spec, 1.0, capture_print_pdf);
}

}  // namespace zarvi::capture
