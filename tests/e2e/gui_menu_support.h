// What the menu and presentation tests share: the menu test program started in a home of its
// own with a recording xdg-open first on its PATH, keys typed into a window with xdotool, and
// waiting on what the page recorded.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "e2e/gui_e2e_support.h"
#include "e2e/harness/selftest_app.h"
#include "support/recording_xdg_open.h"

namespace zarvi::e2e {

struct MenuTestApp {
  TestHome home;
  testing::RecordingXdgOpen xdg_open;
  std::unique_ptr<SelftestApp> app;
};

// Started, with "main" loaded.
[[nodiscard]] Result<std::unique_ptr<MenuTestApp>> start_menu_test_app(std::string_view log_name);

// Runs xdotool with `args` on the test display; gives its standard output.
[[nodiscard]] Result<std::string> xdotool(const std::vector<std::string>& args);

// Gives the X window titled exactly `title` the keyboard focus, then types `keys` (xdotool key names).
[[nodiscard]] Result<void> type_keys(const std::string& title, const std::vector<std::string>& keys);

// Evaluates `body` in `label` until `done` accepts its value; gives that value.
[[nodiscard]] Result<nlohmann::json> eval_until(SelftestApp& app, std::string_view body,
                                                const std::function<bool(const nlohmann::json&)>& done,
                                                std::string_view label = "main");

// Waits until the program's windows are exactly `labels` (in creation order).
[[nodiscard]] Result<void> wait_windows(SelftestApp& app, const std::vector<std::string>& labels);

}  // namespace zarvi::e2e
