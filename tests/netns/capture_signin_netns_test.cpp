// The sign-in window against a real visible Chromium on the test's own Xvfb, inside a namespace
// with only loopback: opening and reusing the window, replacing a browser that died, a failed
// navigation, clearing the sign-in, and a profile that another process's browser holds.
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "capture/capture_profile.h"
#include "capture/capture_session.h"
#include "capture/capture_signin.h"
#include "capture/devtools/browser.h"
#include "e2e/harness/xvfb_server.h"
#include "support/child_process.h"
#include "support/process_probe.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace zarvi::capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Upper bound for each wait on a browser, not a delay: a wait ends as soon as its condition holds.
constexpr auto kGenerous = 60s;
// A data URL carries its page in itself, so it loads in a namespace that has only loopback.
constexpr const char* kPage = "data:text/html,<title>sign in here</title>";

using testing::command_line_of;

// Chromium rewrites its command line into one text with blanks between the arguments.
bool has_argument(pid_t pid, const std::string& argument) {
  // The added blanks let the first and last argument match too, and only whole arguments count:
  // "--window-size=1024,768" is not found in "--window-size=1024,7680".
  std::string line = ' ' + command_line_of(pid) + ' ';
  std::replace(line.begin(), line.end(), '\0', ' ');
  return line.find(' ' + argument + ' ') != std::string::npos;
}

// Callers pass a browser's pid, so this relies on the browser leading its own process group.
// Waiting for the group covers its helper processes as well.
bool wait_for_group_to_end(pid_t pgid) { return testing::wait_for_process_group_gone(pgid, kGenerous); }

bool wait_for_entry(const fs::path& entry) {
  // is_symlink looks at the link itself; exists() would follow it and miss a link whose target is
  // no real file.
  return testing::wait_until([&] { return fs::is_symlink(entry); }, kGenerous, "the symlink " + entry.string(), 10ms);
}

// The display is shared by the whole suite, while profile and session are new for each test. Tests
// open windows through session_, then compare the three traces of a sign-in: the held browser, the
// in-memory flag and the marker file in the profile.
class CaptureSignin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    logs_ = new testing::ScratchFolder("capture-signin-xvfb");
    auto xvfb = e2e::XvfbServer::start(logs_->path() / "xvfb.log");
    ASSERT_TRUE(xvfb.has_value()) << xvfb.error();
    xvfb_ = xvfb->release();
    // The sign-in browser takes the program's own environment: this process shows it on our display.
    for (const auto& [name, value] : xvfb_->environment()) ::setenv(name.c_str(), value.c_str(), 1);
  }
  static void TearDownTestSuite() {
    // The server goes before the folder, because its log file lies in there.
    delete xvfb_;
    delete logs_;
    xvfb_ = nullptr;
    logs_ = nullptr;
  }

  void SetUp() override {
    auto created = capture_profile_dir_create(folder_.path() / "app.zarvi.Desktop");
    ASSERT_TRUE(created.has_value()) << created.error();
    profile_ = *created;
  }

  // No browser outlives its test.
  void TearDown() override {
    // Read the pid first: after the reset the slot no longer knows it, and held_pid() takes the
    // slot's lock itself, so it must not be called with that lock held.
    const std::optional<pid_t> pid = held_pid();
    session_.slot->lock_ignoring_poison()->browser.reset();
    if (pid) {
      EXPECT_TRUE(wait_for_group_to_end(*pid));
    }
  }

  Result<void> open(const std::string& url, devtools::WindowSize window = kDefaultSigninWindow) {
    return capture_signin_open_task(profile_, url, session_, window);
  }

  // A pid here means that a browser is held, not that it still runs; nullopt means the slot is
  // empty.
  [[nodiscard]] std::optional<pid_t> held_pid() const {
    auto slot = session_.slot->lock_ignoring_poison();
    if (!slot->browser) return std::nullopt;
    return slot->browser->pid();
  }

  // Needs a held browser. Chromium lists other kinds of target too, so only those of type "page"
  // are counted.
  [[nodiscard]] int page_count() const {
    auto slot = session_.slot->lock_ignoring_poison();
    auto targets = slot->browser->call("Target.getTargets", devtools::Json::object(), Clock::now() + kGenerous);
    EXPECT_TRUE(targets.has_value()) << targets.error();
    int pages = 0;
    for (const auto& target : (*targets)["targetInfos"]) pages += target["type"] == "page" ? 1 : 0;
    return pages;
  }

  [[nodiscard]] bool flag() const { return session_.signed_in_this_run->load(); }
  // Takes both the flag of this run and the profile on disk, unlike flag() and marker(), which
  // each show one side.
  [[nodiscard]] bool active() const { return capture_session_active(*session_.signed_in_this_run, profile_); }
  [[nodiscard]] std::string marker() const { return testing::ScratchFolder::read(profile_ / ".zarvi-signed-in"); }

  inline static testing::ScratchFolder* logs_ = nullptr;
  inline static e2e::XvfbServer* xvfb_ = nullptr;
  testing::ScratchFolder folder_{"capture-signin"};
  fs::path profile_;
  CaptureSession session_;
};

TEST_F(CaptureSignin, OpensAVisibleWindowOnTheProfileThenOpensMoreTabsInIt) {
  EXPECT_FALSE(active());
  auto opened = open(kPage, {.width = 1024, .height = 768});
  ASSERT_TRUE(opened.has_value()) << opened.error();
  const std::optional<pid_t> pid = held_pid();
  ASSERT_TRUE(pid.has_value());
  EXPECT_TRUE(flag());
  EXPECT_EQ(marker(), "1");
  EXPECT_TRUE(active());
  EXPECT_EQ(command_line_of(*pid).find("--headless"), std::string::npos);
  EXPECT_TRUE(has_argument(*pid, "--user-data-dir=" + profile_.string())) << command_line_of(*pid);
  EXPECT_TRUE(has_argument(*pid, "--window-size=1024,768")) << command_line_of(*pid);
  // The lock the browser took names the very process we hold.
  EXPECT_TRUE(capture_profile_in_use(profile_));
  // The second argument is a pid that does not count as a user of the profile. In use without it
  // and free with it means the lock's owner is the held browser.
  EXPECT_FALSE(capture_profile_in_use(profile_, *pid));
  const int pages = page_count();

  // With the old marker gone, finding "1" later proves that the second open wrote it.
  fs::remove(profile_ / ".zarvi-signed-in");
  auto again = open(kPage, {.width = 400, .height = 400});
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(held_pid(), pid) << "the held browser is reused, nothing launched";
  // Compared with the earlier count, since only the difference matters: if the first open left 1
  // page, there must now be 2.
  EXPECT_EQ(page_count(), pages + 1);
  EXPECT_EQ(marker(), "1") << "the marker is written again";
  EXPECT_TRUE(flag());
}

TEST_F(CaptureSignin, ReplacesAHeldBrowserThatDied) {
  ASSERT_TRUE(open(kPage).has_value());
  const pid_t dead = held_pid().value();
  // SIGKILL gives the browser no chance to tidy up, and the positive pid reaches that one process,
  // not its group.
  ASSERT_EQ(::kill(dead, SIGKILL), 0);
  // The lock of the killed browser stays behind, naming it.
  EXPECT_TRUE(fs::is_symlink(profile_ / kProfileLockName));

  // Nothing tells the session about the death; open has to notice it and get past the stale lock.
  auto reopened = open(kPage, {.width = 800, .height = 600});
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
  const std::optional<pid_t> replacement = held_pid();
  ASSERT_TRUE(replacement.has_value());
  EXPECT_NE(*replacement, dead);
  EXPECT_TRUE(has_argument(*replacement, "--window-size=800,600")) << "the new window takes the given size";
  // TearDown waits only for the browser held at the end, so the dead one's group is checked here.
  EXPECT_TRUE(wait_for_group_to_end(dead));
  EXPECT_TRUE(flag());
  EXPECT_EQ(marker(), "1");
}

TEST_F(CaptureSignin, AFailedNavigationStillHoldsTheWindow) {
  // The browser refuses the port before any connection.
  auto opened = open("http://127.0.0.1:1/");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "navigate: net::ERR_UNSAFE_PORT");
  // An error from open does not mean that no window exists: browser, flag and marker are all in
  // place.
  EXPECT_TRUE(held_pid().has_value());
  EXPECT_TRUE(flag());
  EXPECT_EQ(marker(), "1");
  EXPECT_TRUE(active());
}

TEST_F(CaptureSignin, ClearingEndsTheWindowAndRemovesTheProfile) {
  ASSERT_TRUE(open(kPage).has_value());
  // Taken before clearing, which empties the slot.
  const pid_t pid = held_pid().value();

  auto cleared = capture_clear_session_task(profile_, session_);
  ASSERT_TRUE(cleared.has_value()) << cleared.error();
  EXPECT_FALSE(held_pid().has_value());
  EXPECT_FALSE(flag());
  EXPECT_TRUE(wait_for_group_to_end(pid));
  EXPECT_FALSE(fs::exists(profile_));
  EXPECT_FALSE(active());

  // Clearing again, with no browser and no profile folder, counts as success.
  auto nothing_left = capture_clear_session_task(profile_, session_);
  EXPECT_TRUE(nothing_left.has_value()) << nothing_left.error();
}

TEST_F(CaptureSignin, AProfileHeldByAnotherProcessIsLeftAlone) {
  // This browser uses the same profile but is not in session_, so held_pid() does not see it.
  auto other = testing::ChildProcess::spawn(
      {.argv = {"/usr/lib/chromium/chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--remote-debugging-port=0", "--user-data-dir=" + profile_.string(), "about:blank"},
       .in = testing::Stdio::null(),
       .out = testing::Stdio::null()});
  ASSERT_TRUE(other.has_value()) << other.error();
  // spawn can return before Chromium has taken its lock; without this wait, open could get to the
  // profile first.
  ASSERT_TRUE(wait_for_entry(profile_ / kProfileLockName));
  ASSERT_TRUE(capture_profile_in_use(profile_));

  auto opened = open(kPage);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), kProfileInUseByAnotherCapture);
  EXPECT_FALSE(held_pid().has_value()) << "nothing launched";
  EXPECT_FALSE(flag());
  EXPECT_FALSE(fs::exists(profile_ / ".zarvi-signed-in"));

  // Clearing is refused with the same error as opening, so the folder is not deleted under a
  // running browser.
  auto cleared = capture_clear_session_task(profile_, session_);
  ASSERT_FALSE(cleared.has_value());
  EXPECT_EQ(cleared.error(), kProfileInUseByAnotherCapture);
  EXPECT_TRUE(fs::is_directory(profile_)) << "nothing removed";

  const pid_t other_pid = other->pid();
  other->terminate();
  // The other browser must be gone before the fixture removes the folder that holds its profile.
  EXPECT_TRUE(wait_for_group_to_end(other_pid));
}

}  // namespace
}  // namespace zarvi::capture
