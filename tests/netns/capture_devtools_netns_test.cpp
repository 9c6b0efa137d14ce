// The DevTools client against a real Chromium, inside a namespace with only loopback (the browser
// reaches for update servers otherwise). Pages come from data: URLs and a small HTTP server on
// 127.0.0.1 in this process.
#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "capture/devtools/browser.h"
#include "e2e/harness/xvfb_server.h"
#include "platform/net/tcp_listener.h"
#include "platform/process_group.h"
#include "support/page_server.h"
#include "support/process_probe.h"
#include "support/scratch_folder.h"

namespace zarvi::capture::devtools {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An upper bound for steps that should succeed much sooner, so a slow machine does not fail a
// test.
constexpr auto kGenerous = 60s;

// Overrides any window size in the options. A failed launch is recorded and gives null, so callers
// check for null before they use the browser.
std::unique_ptr<Browser> launch_headless(LaunchOptions options = {}) {
  options.window_size = WindowSize{.width = 800, .height = 600};
  auto browser = Browser::launch(options);
  EXPECT_TRUE(browser.has_value()) << browser.error();
  return browser ? std::move(*browser) : nullptr;
}

Tab open_tab(Browser& browser) {
  auto tab = browser.new_tab(Clock::now() + kGenerous);
  EXPECT_TRUE(tab.has_value()) << tab.error();
  return std::move(tab).value();
}

using testing::command_line_of;
using testing::process_group_gone;

// Reads the profile folder from the running browser's command line, whose arguments are separated
// by NUL bytes. If the 16-character key is found at 10 and the next NUL is at 32, the value starts
// at 26 and is 32 - 10 - 16 = 6 characters long. With no NUL after it, the count is huge and
// substr stops at the end of the line. An absent switch gives an empty path.
std::filesystem::path user_data_dir_of(pid_t pid) {
  const std::string line = command_line_of(pid);
  const std::string key = "--user-data-dir=";
  const auto at = line.find(key);
  if (at == std::string::npos) return {};
  return line.substr(at + key.size(), line.find('\0', at) - at - key.size());
}

bool wait_for_group_to_end_entirely(pid_t pgid) { return testing::wait_for_process_group_gone(pgid, kGenerous); }

TEST(DevtoolsBrowser, LaunchesAndAnswersItsVersion) {
  auto browser = launch_headless();
  ASSERT_NE(browser, nullptr);
  auto version = browser->call("Browser.getVersion", Json::object(), Clock::now() + kGenerous);
  ASSERT_TRUE(version.has_value()) << version.error();
  EXPECT_TRUE((*version)["product"].is_string()) << version->dump();
  EXPECT_NE(command_line_of(browser->pid()).find("--headless"), std::string::npos);
}

TEST(DevtoolsBrowser, LoadsAPageEvaluatesAndTakesAScreenshot) {
  testing::PageServer server({{"/", {.body = "<!doctype html><title>Served here</title><body style='height:2000px'>hello</body>"}}});
  auto browser = launch_headless();
  ASSERT_NE(browser, nullptr);
  Tab tab = open_tab(*browser);

  auto loaded = tab.navigate(server.url());
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  auto title = tab.evaluate("document.title", AwaitPromise::No);
  ASSERT_TRUE(title.has_value()) << title.error();
  EXPECT_EQ((*title)["value"], "Served here");
  auto height = tab.evaluate("window.innerHeight", AwaitPromise::No);
  ASSERT_TRUE(height.has_value()) << height.error();
  EXPECT_TRUE((*height)["value"].is_number_integer()) << height->dump();
  // The body is 2000px high, but innerHeight measures the viewport, so only a positive integer is
  // required here.
  EXPECT_GT((*height)["value"].get<int>(), 0);
  // The promise settles after 10 ms. Getting 42 instead of a promise object shows that the call
  // waited for it.
  auto awaited = tab.evaluate("new Promise(r => setTimeout(() => r(6 * 7), 10))", AwaitPromise::Yes);
  ASSERT_TRUE(awaited.has_value()) << awaited.error();
  EXPECT_EQ((*awaited)["value"], 42);

  auto shot = tab.send("Page.captureScreenshot", {{"format", "png"}});
  ASSERT_TRUE(shot.has_value()) << shot.error();
  auto png = base::base64_decode((*shot)["data"].get<std::string>());
  ASSERT_TRUE(png.has_value()) << png.error();
  const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Must come before the comparison: std::equal with three iterators reads as many bytes from the
  // image as the signature has, without checking its end.
  ASSERT_GE(png->size(), signature.size());
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png->begin()));

  EXPECT_TRUE(tab.bring_to_front().has_value());
  auto closed = tab.close();
  EXPECT_TRUE(closed.has_value()) << closed.error();
}

TEST(DevtoolsBrowser, ErrorsComeBackAsValues) {
  auto browser = launch_headless();
  ASSERT_NE(browser, nullptr);
  Tab tab = open_tab(*browser);

  // A port nobody listens on: bound once for a free number, then let go.
  std::uint16_t closed_port = 0;
  {
    // The inner block ends the listener's life before the navigation, so the connection is
    // refused, while the port number is kept outside it.
    auto listener = platform::net::TcpListener::bind(platform::net::ListenOn::Loopback, 0);
    ASSERT_TRUE(listener.has_value()) << listener.error();
    closed_port = listener->port();
  }
  auto refused = tab.navigate("http://127.0.0.1:" + std::to_string(closed_port) + "/");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "net::ERR_CONNECTION_REFUSED");

  auto thrown = tab.evaluate("throw new Error('boom')", AwaitPromise::No);
  ASSERT_FALSE(thrown.has_value());
  EXPECT_NE(thrown.error().find("Error: boom"), std::string::npos) << thrown.error();

  auto unknown = tab.send("Page.noSuchMethod");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_NE(unknown.error().find("wasn't found"), std::string::npos) << unknown.error();

  // An event that never comes: the wait ends at its deadline.
  EventSubscription never = browser->connection().subscribe(tab.session_id(), {"Page.neverSent"});
  // The predicate accepts every event, so nothing but the deadline can end this wait, and the
  // error names the event that was subscribed to.
  auto waited = never.next([](const Event&) { return true; }, Clock::now() + 300ms);
  ASSERT_FALSE(waited.has_value());
  EXPECT_EQ(waited.error(), "timed out waiting for Page.neverSent");

  // The browser still answers afterwards.
  auto loaded = tab.navigate("data:text/html,<title>still here</title>");
  EXPECT_TRUE(loaded.has_value()) << loaded.error();
}

TEST(DevtoolsBrowser, ALoadThatCannotFinishEndsWhenThePageCrashes) {
  // A page's load event waits for its images, so the load stays open for as long as /stall is
  // unanswered.
  testing::PageServer server({{"/", {.body = "<!doctype html><title>waiting</title><img src='/stall'>"}}});
  auto browser = launch_headless();
  ASSERT_NE(browser, nullptr);
  struct Case {
    const char* name;
    std::function<void(Tab&)> end;
    const char* error;
  };
  // The crash call's own result is ignored and its deadline is short, because a crashing renderer
  // may never reply. What counts is the error that the pending navigation reports.
  const Case cases[] = {
      {"renderer crash", [](Tab& tab) { (void)tab.send("Page.crash", Json::object(), Clock::now() + 2s); },
       "the page crashed"},
  };
  for (const Case& c : cases) {
    Tab tab = open_tab(*browser);
    // Starting and waiting are separate steps here, so that the crash can happen between them.
    // Each case opens its own tab, since the previous one has crashed.
    auto navigation = tab.start_navigation(server.url());
    ASSERT_TRUE(navigation.has_value()) << c.name << ": " << navigation.error();
    c.end(tab);
    auto loaded = navigation->wait(Clock::now() + kGenerous);
    ASSERT_FALSE(loaded.has_value()) << c.name;
    EXPECT_EQ(loaded.error(), c.error) << c.name;
  }
}

TEST(DevtoolsBrowser, ReleaseEndsEveryProcessOfTheBrowserAndItsTemporaryProfile) {
  auto browser = launch_headless();
  ASSERT_NE(browser, nullptr);
  Tab tab = open_tab(*browser);
  ASSERT_TRUE(tab.navigate("data:text/html,<p>renderer running</p>").has_value());
  // Process id and profile path are taken while the browser object still exists. The id also
  // serves as the process group id in the checks below.
  const pid_t pgid = browser->pid();
  const std::filesystem::path profile = user_data_dir_of(pgid);
  ASSERT_FALSE(profile.empty());
  // These two checks show that the folder and the group exist before the release, so finding them
  // gone later means something.
  EXPECT_TRUE(std::filesystem::is_directory(profile));
  EXPECT_FALSE(process_group_gone(pgid));

  browser.reset();
  // Checked right after the reset, without waiting: no live process may remain by the time the
  // browser's destructor has returned.
  EXPECT_FALSE(platform::group_has_live_process(pgid));
  // What is left are zombies of helpers that init reaps in its own time.
  EXPECT_TRUE(wait_for_group_to_end_entirely(pgid));
  EXPECT_FALSE(std::filesystem::exists(profile));
  // The tab outlived its browser: it fails at once instead of waiting.
  auto late = tab.evaluate("1", AwaitPromise::No, Clock::now() + kGenerous);
  // The deadline is a minute away, and the error names the closed connection, not a timeout.
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error(), "the browser connection closed");
}

TEST(DevtoolsBrowser, ABrowserThatDiesFailsWaitingAndLaterCalls) {
  auto browser = launch_headless();
  ASSERT_NE(browser, nullptr);
  Tab tab = open_tab(*browser);
  ASSERT_TRUE(tab.navigate("data:text/html,<p>soon gone</p>").has_value());

  // A call that would wait for a minute: a promise that never settles.
  std::atomic<bool> started{false};
  // Starts as a success value, so the failure checked below can only come from the call in the
  // thread.
  Result<Json> pending = Json();
  std::thread waiter([&] {
    started = true;
    pending = tab.evaluate("new Promise(() => {})", AwaitPromise::Yes, Clock::now() + kGenerous);
  });
  while (!started) std::this_thread::yield();
  // A negative id signals the whole process group, so the browser's helpers in that group die with
  // it.
  ASSERT_EQ(::kill(-browser->pid(), SIGKILL), 0);
  // The join has to come before pending is read, because the other thread writes it without a
  // lock.
  waiter.join();
  ASSERT_FALSE(pending.has_value());
  EXPECT_EQ(pending.error(), "the browser connection closed");

  // A call made after the death must fail with the same error as the one that was already waiting.
  auto later = browser->call("Browser.getVersion", Json::object(), Clock::now() + kGenerous);
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(later.error(), "the browser connection closed");
}

TEST(DevtoolsBrowser, ASecondBrowserOnAProfileInUseFailsToLaunch) {
  testing::ScratchFolder folder("devtools-profile");
  LaunchOptions options{.user_data_dir = folder.path() / "profile"};
  auto first = launch_headless(options);
  ASSERT_NE(first, nullptr);
  // Launched directly, because launch_headless would record the expected failure as a test
  // failure. Both launches use the same options and so the same profile folder.
  auto second = Browser::launch(options);
  ASSERT_FALSE(second.has_value());
  EXPECT_NE(second.error().find("exited with code"), std::string::npos) << second.error();
  // The failed second launch must leave the first browser running and able to answer.
  EXPECT_TRUE(first->call("Browser.getVersion", Json::object(), Clock::now() + kGenerous).has_value());
}

TEST(DevtoolsBrowser, NoBrowserProgramIsAClearError) {
  auto browser = Browser::launch(LaunchOptions{.executable = "/nonexistent/chromium"});
  ASSERT_FALSE(browser.has_value());
  EXPECT_EQ(browser.error(), "start /nonexistent/chromium: No such file or directory");
}

TEST(DevtoolsBrowser, OpensAVisibleWindowOnADisplay) {
  testing::ScratchFolder folder("devtools-xvfb");
  // The folder, the X server and the browser are declared in this order, so they are destroyed in
  // reverse: the browser goes before its display, and the display before the folder with its log.
  auto xvfb = e2e::XvfbServer::start(folder.path() / "xvfb.log");
  ASSERT_TRUE(xvfb.has_value()) << xvfb.error();
  LaunchOptions options{.headless = Headless::No};
  // The browser gets the server's variables through its launch options, and the environment of the
  // test process is not changed.
  for (const auto& [name, value] : (*xvfb)->environment()) options.environment.push_back({name, value});
  options.window_size = WindowSize{.width = 640, .height = 480};
  auto browser = Browser::launch(options);
  ASSERT_TRUE(browser.has_value()) << browser.error();
  // The absent switch shows that the browser really runs with a window; the visibility check below
  // then asks the page itself.
  EXPECT_EQ(command_line_of((*browser)->pid()).find("--headless"), std::string::npos);
  Tab tab = open_tab(**browser);
  ASSERT_TRUE(tab.navigate("data:text/html,<title>shown</title>").has_value());
  EXPECT_TRUE(tab.bring_to_front().has_value());
  auto visible = tab.evaluate("document.visibilityState", AwaitPromise::No);
  ASSERT_TRUE(visible.has_value()) << visible.error();
  EXPECT_EQ((*visible)["value"], "visible");
}

}  // namespace
}  // namespace zarvi::capture::devtools
