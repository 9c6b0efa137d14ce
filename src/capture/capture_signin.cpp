#include "capture/capture_signin.h"

#include <sys/types.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "capture/capture_profile.h"
#include "capture/devtools/tab.h"

namespace zarvi::capture {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

Result<devtools::Tab> open_signin_tab(devtools::Browser& browser) {
  return browser.new_tab(Clock::now() + devtools::kDefaultTabTimeout);
}

std::optional<pid_t> held_browser_pid(const SigninSlot& slot) {
  if (!slot.browser) return std::nullopt;
  return slot.browser->pid();
}

// A newly launched browser with its first tab, stored in the slot in place of any held one, which
// then ends. On failure the slot and the flag stay as they were.
Result<devtools::Tab> launch_and_hold(SigninSlot& slot, std::atomic<bool>& signed_in_this_run,
                                      const fs::path& profile_dir, devtools::WindowSize window) {
  // The held browser's own lock does not count: it may be the dead browser being replaced, whose
  // process this program has not reaped yet.
  if (capture_profile_in_use(profile_dir, held_browser_pid(slot))) {
    return fail(std::string(kProfileInUseByAnotherCapture));
  }
  std::unique_ptr<devtools::Browser> browser =
      ZARVI_TRY(capture_launch_signin(profile_dir, window.width, window.height));
  Result<devtools::Tab> tab = open_signin_tab(*browser);
  if (!tab) return fail("sign-in tab: " + tab.error());
  slot.browser = std::move(browser);
  signed_in_this_run.store(true, std::memory_order_relaxed);
  return tab;
}

}  // namespace

bool signin_url_allowed(std::string_view url) noexcept {
  return url.starts_with("http://") || url.starts_with("https://");
}

devtools::WindowSize signin_window_size(std::optional<std::uint32_t> width, std::optional<std::uint32_t> height) {
  return {
      .width = width ? std::clamp(*width, kMinSigninWindowWidth, kMaxSigninWindowWidth) : kDefaultSigninWindow.width,
      .height =
          height ? std::clamp(*height, kMinSigninWindowHeight, kMaxSigninWindowHeight) : kDefaultSigninWindow.height,
  };
}

Result<std::unique_ptr<devtools::Browser>> capture_launch_signin(const fs::path& profile_dir, std::uint32_t width,
                                                                 std::uint32_t height) {
  const devtools::LaunchOptions options{
      .headless = devtools::Headless::No,
      .user_data_dir = profile_dir,
      .window_size = devtools::WindowSize{.width = width, .height = height},
  };
  Result<std::unique_ptr<devtools::Browser>> browser = devtools::Browser::launch(options);
  if (!browser) return fail("open sign-in browser: " + browser.error());
  return browser;
}

Result<void> capture_signin_open_task(const fs::path& profile_dir, std::string_view url, CaptureSession session,
                                      devtools::WindowSize window) {
  auto slot = session.slot->lock_ignoring_poison();

  std::optional<devtools::Tab> tab;
  if (slot->browser) {
    // A held browser that cannot open a tab (its window was closed, it died) is replaced below.
    if (Result<devtools::Tab> reused = open_signin_tab(*slot->browser)) tab.emplace(std::move(*reused));
  }
  if (!tab) tab.emplace(ZARVI_TRY(launch_and_hold(*slot, *session.signed_in_this_run, profile_dir, window)));

  // The flag already marks the sign-in for this run; the marker only carries it to later runs.
  (void)write_signin_marker(profile_dir);

  if (Result<devtools::Navigation> started = tab->start_navigation(url); !started) {
    return fail("navigate: " + started.error());
  }
  (void)tab->bring_to_front();
  // The tab stays open in the window when its handle goes; the user signs in there.
  return {};
}

Result<void> capture_clear_session_task(const fs::path& profile_dir, CaptureSession session) {
  auto slot = session.slot->lock_ignoring_poison();

  const std::optional<pid_t> released = held_browser_pid(*slot);
  slot->browser.reset();
  session.signed_in_this_run->store(false, std::memory_order_relaxed);
  std::this_thread::sleep_for(kClearSessionPause);

  std::error_code error;
  (void)fs::symlink_status(profile_dir, error);
  if (error) return {};
  // Another process's browser still writes into the folder: removing it under that browser would
  // leave a broken profile behind. Our own browser has ended; its pid may already name another.
  if (capture_profile_in_use(profile_dir, released)) return fail(std::string(kProfileInUseByAnotherCapture));
  fs::remove_all(profile_dir, error);
  if (error) return fail("clear session: " + error.message());
  return {};
}

bool capture_session_active(const std::atomic<bool>& signed_in_this_run, const Result<fs::path>& profile_dir) {
  if (signed_in_this_run.load(std::memory_order_relaxed)) return true;
  return profile_dir && signin_marker_present(*profile_dir);
}

}  // namespace zarvi::capture
