// Launch arguments of the graphical run, from this process's own command line or handed over by
// a second launch: files, "zarvi://" links and "--open-with=<tool>" become desktop events, and
// the announced files become readable by the page.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "desktop_integration/desktop_event.h"
#include "desktop_integration/desktop_events.h"

namespace zarvi::desktop_integration {

// The first argument, wherever it stands, that is exactly "--open-with=" and "redact",
// "convert" or "strip-data"; it applies to every file of the list.
[[nodiscard]] std::optional<UtilityTarget> launch_target(std::span<const std::string> args);

// This process's current folder, or an empty path when it cannot be had.
[[nodiscard]] std::filesystem::path process_working_folder();

// Turns `args` (the arguments after the program path) into desktop events, in argument order:
// "--open-with=…" and "--search-provider" are skipped; an argument beginning "zarvi://" is queued
// unchanged as "deepLink"; an argument naming an existing regular file (links followed) is
// recorded as delivered and queued as "openUtilityFile" with the target, or "openFile", under its
// canonical path (or the path itself when that cannot be resolved). Anything else is ignored.
// A relative file argument is looked up in `working_folder`, the folder the launch was started in
// (a second launch's own, not this process's); when that is not an absolute path, relative file
// arguments are ignored. Finally `ensure_tray_and_show` runs, on every call, even when nothing
// was queued. Nothing fails towards the caller.
void desktop_handle_launch_args(DesktopEvents& events, std::span<const std::string> args,
                                const std::filesystem::path& working_folder,
                                const std::function<void()>& ensure_tray_and_show);

}  // namespace zarvi::desktop_integration
