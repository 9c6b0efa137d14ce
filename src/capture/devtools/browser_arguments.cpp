/*
 * Builds the browser's argument list from fixed flags, then adds those that depend on the user,
 * the headless mode and the window size.
 */
#include "capture/devtools/browser_arguments.h"

#include <unistd.h>

namespace zarvi::capture::devtools {

// The effective user id decides, so a process that root started but that switched to another
// effective user gets No.
RunningAsRoot running_as_root() { return ::geteuid() == 0 ? RunningAsRoot::Yes : RunningAsRoot::No; }

std::vector<std::string> browser_arguments(const std::filesystem::path& executable, const LaunchOptions& options,
                                           const std::filesystem::path& user_data_dir, RunningAsRoot root) {
  std::vector<std::string> argv{
      executable.string(),
      "--remote-debugging-pipe",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-extensions",
      "--disable-dev-shm-usage",
      "--disable-gpu",
      "--disable-quic",
      "--mute-audio",
  };
  if (root == RunningAsRoot::Yes) argv.emplace_back("--no-sandbox");
  if (options.headless == Headless::Yes) {
    argv.emplace_back("--headless");
    argv.emplace_back("--hide-scrollbars");
  }
  argv.push_back("--user-data-dir=" + user_data_dir.string());
  // A size of 1280 by 900 becomes "--window-size=1280,900"; without one the flag is left out and
  // the browser chooses.
  if (options.window_size) {
    argv.push_back("--window-size=" + std::to_string(options.window_size->width) + "," +
                   std::to_string(options.window_size->height));
  }
  argv.emplace_back("about:blank");
  return argv;
}

}  // namespace zarvi::capture::devtools
