// The X server and the self-test program that the e2e tests of this binary share: started once,
// with the main window on the stand-in web application loaded, and always ended at the end.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "e2e/harness/selftest_app.h"
#include "e2e/harness/xvfb_server.h"

namespace zarvi::e2e {

// Null when the environment could not start (the tests then fail with the reason).
[[nodiscard]] XvfbServer* shared_display();
[[nodiscard]] SelftestApp* shared_app();
// The webview id of the main window, as its first page load reported it.
[[nodiscard]] std::uint64_t main_webview_id();

// Where screenshots and logs go (inside the build tree).
[[nodiscard]] std::filesystem::path artifacts_dir();

// A file of the stand-in web application, as the catalog was built from it.
[[nodiscard]] std::string frontend_file(std::string_view relative_path);

}  // namespace zarvi::e2e
