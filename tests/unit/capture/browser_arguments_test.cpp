/*
 * Builds launch command lines and checks which flags each choice adds or leaves out.
 * browser_arguments receives the program, the LaunchOptions, a profile folder and whether the
 * process runs as root, and returns one string per argument. The tests look flags up by exact
 * match, so only the first and last positions are fixed and the order in between is free.
 */
#include "capture/devtools/browser_arguments.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarvi::capture::devtools {
namespace {

bool has(const std::vector<std::string>& argv, const std::string& flag) {
  return std::find(argv.begin(), argv.end(), flag) != argv.end();
}

TEST(BrowserArguments, PipeProfileWindowAndFirstPage) {
  LaunchOptions options{.window_size = WindowSize{.width = 1280, .height = 720}};
  // The spaces in the profile path must survive inside one element, since each element is a whole
  // argument and no quoting is added.
  const auto argv = browser_arguments("/usr/lib/chromium/chromium", options, "/tmp/p r o", RunningAsRoot::No);
  EXPECT_EQ(argv.front(), "/usr/lib/chromium/chromium");
  EXPECT_EQ(argv.back(), "about:blank");
  for (const char* flag : {"--remote-debugging-pipe", "--no-first-run", "--no-default-browser-check",
                           "--disable-background-networking", "--disable-component-update", "--disable-sync",
                           "--disable-extensions", "--disable-dev-shm-usage", "--disable-gpu", "--mute-audio",
                           "--user-data-dir=/tmp/p r o", "--window-size=1280,720"}) {
    EXPECT_TRUE(has(argv, flag)) << flag;
  }
}

TEST(BrowserArguments, ModeAndUserDecideTheirFlags) {
  struct Case {
    Headless headless;
    RunningAsRoot root;
    bool headless_flags;
    bool no_sandbox;
  };
  // All four combinations are listed so that a flag tied to the wrong input shows up: --no-sandbox
  // follows the user alone, the other two follow the mode alone.
  const Case cases[] = {
      {Headless::Yes, RunningAsRoot::No, true, false},
      {Headless::Yes, RunningAsRoot::Yes, true, true},
      {Headless::No, RunningAsRoot::No, false, false},
      {Headless::No, RunningAsRoot::Yes, false, true},
  };
  for (const Case& c : cases) {
    const auto argv = browser_arguments("chrome", LaunchOptions{.headless = c.headless}, "/p", c.root);
    EXPECT_EQ(has(argv, "--headless"), c.headless_flags);
    EXPECT_EQ(has(argv, "--hide-scrollbars"), c.headless_flags);
    EXPECT_EQ(has(argv, "--no-sandbox"), c.no_sandbox);
    // No window_size was set, so the search is by prefix to rule out the flag with whatever size.
    EXPECT_FALSE(std::any_of(argv.begin(), argv.end(), [](const std::string& a) { return a.starts_with("--window-size"); }));
  }
}

}  // namespace
}  // namespace zarvi::capture::devtools
