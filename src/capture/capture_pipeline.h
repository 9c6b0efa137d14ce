// The blocking half of a capture: choose the browser (the held sign-in browser, else a headless
// one on the saved sign-in profile when it is marked, else a headless one without a profile), load
// the page and turn it into a PNG stretch or a one-page PDF. Runs on the runtime's blocking pool.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string_view>

#include "base/result.h"
#include "capture/capture_result.h"
#include "capture/capture_session.h"
#include "capture/capture_spec.h"
#include "capture/devtools/tab.h"

namespace zarvi::capture {

inline constexpr std::string_view kProfileInUseMessage =
    "The saved sign-in is in use by an open browser window. Close the sign-in window, then capture again.";

// What a capture shares with the session: its own references, so the work may outlive the call.
struct SessionRefs {
  std::shared_ptr<SigninSlotLock> slot;
  std::shared_ptr<std::atomic<bool>> signed_in;
};

// Scroll, wait, clip and screenshot the page loaded in `tab`.
[[nodiscard]] Result<CaptureImage> capture_screenshot(devtools::Tab& tab, const CaptureSpec& spec);

// Screen media, a scroll pass, wait, measure and print the page loaded in `tab` as one page.
[[nodiscard]] Result<CapturePdf> capture_print_pdf(devtools::Tab& tab, const CaptureSpec& spec);

[[nodiscard]] Result<CaptureImage> capture_png_blocking(const SessionRefs& session,
                                                        const std::filesystem::path& profile_dir,
                                                        const CaptureSpec& spec);

[[nodiscard]] Result<CapturePdf> capture_pdf_blocking(const SessionRefs& session,
                                                      const std::filesystem::path& profile_dir,
                                                      const CaptureSpec& spec);

}  // namespace zarvi::capture
