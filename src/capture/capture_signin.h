// The sign-in window: a visible browser on the saved profile folder that the user signs in with,
// held by the CaptureSession so that later sign-ins and captures reuse it; clearing the sign-in;
// and the answer to whether there is a sign-in to use. The tasks block their thread (the runtime's
// blocking pool) and hold the session's slot lock throughout.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "capture/capture_session.h"
#include "capture/devtools/browser.h"
#include "capture/devtools/launch_options.h"

namespace zarvi::capture {

inline constexpr devtools::WindowSize kDefaultSigninWindow{.width = 1280, .height = 900};
inline constexpr std::uint32_t kMinSigninWindowWidth = 320;
inline constexpr std::uint32_t kMaxSigninWindowWidth = 3840;
inline constexpr std::uint32_t kMinSigninWindowHeight = 320;
inline constexpr std::uint32_t kMaxSigninWindowHeight = 2400;

// Our own browser must be gone from the profile before its folder goes.
inline constexpr std::chrono::milliseconds kClearSessionPause{300};

inline constexpr std::string_view kProfileInUseByAnotherCapture =
    "The saved sign-in is in use by another capture. Try again when it has finished.";

inline constexpr std::string_view kSigninUrlRefused = "Only http(s) URLs can be opened for sign-in.";

// Only web pages open in the sign-in window: the text must start with "http://" or "https://",
// byte for byte (no trimming, no case folding).
[[nodiscard]] bool signin_url_allowed(std::string_view url) noexcept;

// The window the page asked for: each side clamped to its bounds, the default where absent.
[[nodiscard]] devtools::WindowSize signin_window_size(std::optional<std::uint32_t> width,
                                                      std::optional<std::uint32_t> height);

// A visible browser on `profile_dir` with a window of the given size; the error is
// "open sign-in browser: " and the driver's description.
[[nodiscard]] Result<std::unique_ptr<devtools::Browser>> capture_launch_signin(const std::filesystem::path& profile_dir,
                                                                               std::uint32_t width,
                                                                               std::uint32_t height);

// Shows `url` in a new tab of the held sign-in browser, or launches one (replacing a held browser
// that can no longer open a tab) and holds it; writes the sign-in marker. Answers once the
// navigation has started. `session` is the task's own copy of the session's references.
[[nodiscard]] Result<void> capture_signin_open_task(const std::filesystem::path& profile_dir, std::string_view url,
                                                    CaptureSession session, devtools::WindowSize window);

// Ends the held sign-in browser, if any, and removes the profile folder with the sign-in in it.
[[nodiscard]] Result<void> capture_clear_session_task(const std::filesystem::path& profile_dir,
                                                      CaptureSession session);

// Whether a sign-in can be used: a browser is held in this run, or the profile carries the
// marker. Takes no lock and creates nothing; an unresolvable folder counts as no sign-in.
[[nodiscard]] bool capture_session_active(const std::atomic<bool>& signed_in_this_run,
                                          const Result<std::filesystem::path>& profile_dir);

}  // namespace zarvi::capture
