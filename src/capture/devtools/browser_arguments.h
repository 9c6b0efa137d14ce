// The browser's command line for a launch: the DevTools pipe, flags that keep it from reaching out
// on its own (updates, sync, first-run pages), the window and the profile folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "capture/devtools/launch_options.h"

namespace zarvi::capture::devtools {

// Chromium refuses to start its sandbox as root; only then is it switched off.
enum class RunningAsRoot { Yes, No };

[[nodiscard]] RunningAsRoot running_as_root();

// argv[0] is `executable`; the last argument is the first page, about:blank.
[[nodiscard]] std::vector<std::string> browser_arguments(const std::filesystem::path& executable,
                                                         const LaunchOptions& options,
                                                         const std::filesystem::path& user_data_dir,
                                                         RunningAsRoot root);

}  // namespace zarvi::capture::devtools
