// The saved sign-in: the browser profile folder "capture-profile" in the local application-data
// folder, the marker file that says a sign-in window was opened on it, and the test whether a
// running browser holds the profile (its "SingletonLock" link names the holder's process id).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace zarvi::capture {

inline constexpr std::string_view kCaptureProfileFolderName = "capture-profile";
inline constexpr std::string_view kSigninMarkerName = ".zarvi-signed-in";
inline constexpr std::string_view kSigninMarkerContents = "1";
inline constexpr std::string_view kProfileLockName = "SingletonLock";

// <local application-data folder>/capture-profile; creates nothing. `local_app_data` is the
// path resolver's answer, its error passed on as "resolve app data dir: …".
[[nodiscard]] Result<std::filesystem::path> capture_profile_dir(
    const Result<std::filesystem::path>& local_app_data);

// The same folder, created with its parents. The profile folder itself is made 0700 (it holds
// the browser's cookies); one that exists already keeps its mode.
[[nodiscard]] Result<std::filesystem::path> capture_profile_dir_create(
    const Result<std::filesystem::path>& local_app_data);

// Whether the sign-in marker is in the profile folder; any failure to read it counts as absent.
[[nodiscard]] bool signin_marker_present(const std::filesystem::path& profile_dir);

// Writes the marker ("1"), created or replaced.
[[nodiscard]] Result<void> write_signin_marker(const std::filesystem::path& profile_dir);

// The process id a lock link's target names: the part after the last "-" (the whole target
// without one), an optional "+" and decimal digits up to 4294967295. Absent for anything else.
[[nodiscard]] std::optional<std::uint32_t> profile_lock_pid(std::string_view target);

// True while a running process other than `ignored` holds the profile: its lock link names a
// process id from 1 to the system's pid_max that the kernel reports alive. Never fails; a stale
// link stays where it is.
[[nodiscard]] bool capture_profile_in_use(const std::filesystem::path& profile_dir,
                                          std::optional<pid_t> ignored = std::nullopt);

}  // namespace zarvi::capture
