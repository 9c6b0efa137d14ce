/*
 * Drives the menu test program from outside and watches it from inside. Keys go through xdotool as
 * real X input, while page values and window labels are polled through SelftestApp until they fit
 * or kPatience runs out. Both polling helpers stop at the first failed query and otherwise report
 * the last state they saw.
 */
#include "e2e/gui_menu_support.h"

#include <chrono>
#include <optional>

#include "support/wait_until.h"

namespace zarvi::e2e {

namespace {

constexpr std::chrono::milliseconds kPollStep{50};

}  // namespace

// `app` is the last member of MenuTestApp, so it is destroyed first, while the home and the
// recording xdg-open it uses still exist. An early error return cleans up in the same order.
Result<std::unique_ptr<MenuTestApp>> start_menu_test_app(std::string_view log_name) {
  auto test = std::make_unique<MenuTestApp>();
  std::vector<std::pair<std::string, std::string>> env = test->home.environment();
  env.emplace_back("PATH", test->xdg_open.path_with_bin_first());
  test->app = ZARVI_TRY(SelftestApp::start(gui_display(), {.args = {},
                                                           .forward_console = false,
                                                           .with_display = true,
                                                           .stderr_file = test->home.root() / (std::string(log_name) + ".stderr"),
                                                           .env = env}));
  std::ignore = ZARVI_TRY(test->app->wait_loaded("main"));
  return test;
}

Result<std::string> xdotool(const std::vector<std::string>& args) {
  if (gui_display() == nullptr) return fail("no X server");
  testing::ChildSpec spec{.argv = {"xdotool"}, .set_env = gui_display()->environment(), .in = testing::Stdio::null()};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  const testing::Finished done = ZARVI_TRY(testing::ChildProcess::run(spec, kPatience));
  if (done.exit_code != 0) return fail("xdotool exited " + std::to_string(done.exit_code) + ": " + done.err);
  return done.out;
}

Result<void> type_keys(const std::string& title, const std::vector<std::string>& keys) {
  // xdotool treats the name as a regular expression, hence the anchors: "Zarvi menu test" does not
  // match "Zarvi menu test 2". It prints one window id per line, and the first is taken.
  const std::string found = ZARVI_TRY(xdotool({"search", "--name", "^" + title + "$"}));
  const std::string window = found.substr(0, found.find('\n'));
  if (window.empty()) return fail("no window titled " + title);
  // Focus and keys share one xdotool run, where --sync holds the keys back until the window has
  // focus. Without keys, the `key` command is left out and the window is only focused.
  std::vector<std::string> args{"windowfocus", "--sync", window};
  if (!keys.empty()) {
    args.insert(args.end(), {"key", "--clearmodifiers", "--delay", "50"});
    args.insert(args.end(), keys.begin(), keys.end());
  }
  std::ignore = ZARVI_TRY(xdotool(args));
  return {};
}

Result<nlohmann::json> eval_until(SelftestApp& app, std::string_view body,
                                  const std::function<bool(const nlohmann::json&)>& done, std::string_view label) {
  nlohmann::json last;
  std::optional<std::string> broken;
  const bool reached = testing::wait_until(
      [&] {
        Result<nlohmann::json> value = app.eval(body, label);
        if (!value) {
          broken = std::move(value).error();
          // Returning true ends the polling at once instead of repeating a failing evaluation
          // until the time limit. `reached` is then true as well, so `broken` must be checked
          // first.
          return true;
        }
        last = std::move(*value);
        return done(last);
      },
      kPatience, label, kPollStep);
  if (broken) return fail(*broken);
  if (reached) return last;
  return fail("gave up waiting; last value " + last.dump());
}

Result<void> wait_windows(SelftestApp& app, const std::vector<std::string>& labels) {
  std::vector<std::string> last;
  std::optional<std::string> broken;
  const bool reached = testing::wait_until(
      [&] {
        Result<std::vector<std::string>> now = app.window_labels();
        if (!now) {
          broken = std::move(now).error();
          return true;
        }
        last = std::move(*now);
        // Order counts: ["main", "b"] does not equal ["b", "main"].
        return last == labels;
      },
      kPatience, "the windows to be the expected ones", kPollStep);
  if (broken) return fail(*broken);
  if (reached) return {};
  std::string seen;
  for (const std::string& l : last) seen += l + " ";
  return fail("windows stayed: " + seen);
}

}  // namespace zarvi::e2e
