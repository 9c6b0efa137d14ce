/*
 * Manages the browser profile folder of a saved sign-in and answers questions about it from the
 * disk alone. A marker file tells whether a sign-in was saved, and the process id in a lock
 * symlink tells whether a browser has the folder open. Failures to locate or create the folder
 * come back as messages, while a failed probe simply answers false.
 */
#include "capture/capture_profile.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <string>
#include <system_error>

#include "base/file_write.h"
#include "base/utf8.h"

namespace zarvi::capture {

namespace fs = std::filesystem;

namespace {

// The largest process id the kernel hands out; without /proc, the largest it can ever hand out.
std::uint32_t pid_max() {
  constexpr std::uint32_t kLimit = 4194304;  // PID_MAX_LIMIT on 64-bit kernels
  std::ifstream file("/proc/sys/kernel/pid_max");
  std::uint32_t value = 0;
  if (file >> value && value > 0) return value;
  return kLimit;
}

}  // namespace

Result<fs::path> capture_profile_dir(const Result<fs::path>& local_app_data) {
  if (!local_app_data) return fail("resolve app data dir: " + local_app_data.error());
  return *local_app_data / kCaptureProfileFolderName;
}

Result<fs::path> capture_profile_dir_create(const Result<fs::path>& local_app_data) {
  fs::path folder = ZARVI_TRY(capture_profile_dir(local_app_data));
  std::error_code error;
  fs::create_directories(folder.parent_path(), error);
  if (error) return fail("create capture profile dir: " + error.message());
  // Created apart from its parents so that a new folder gets owner-only access from the start.
  if (::mkdir(folder.c_str(), 0700) != 0) {
    // Saved at once, because the directory check below may overwrite errno.
    const int cause = errno;
    if (cause != EEXIST || !fs::is_directory(folder, error)) {
      return fail("create capture profile dir: " + std::generic_category().message(cause));
    }
  }
  return folder;
}

// Only the lookup counts: the contents are not read, and any error means no sign-in.
bool signin_marker_present(const fs::path& profile_dir) {
  std::error_code error;
  (void)fs::status(profile_dir / kSigninMarkerName, error);
  return !error;
}

Result<void> write_signin_marker(const fs::path& profile_dir) {
  return base::write_whole_file((profile_dir / kSigninMarkerName).string(), kSigninMarkerContents, 0600);
}

std::optional<std::uint32_t> profile_lock_pid(std::string_view target) {
  // The last dash is used because the part before it may hold dashes too: "my-host-77" gives 77,
  // while "my-host-" gives nothing.
  const std::size_t dash = target.rfind('-');
  std::string_view number = dash == std::string_view::npos ? target : target.substr(dash + 1);
  if (number.starts_with('+')) number.remove_prefix(1);
  if (number.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char digit : number) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    // Checked after each digit, so the 64-bit value stops long before it could overflow.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool capture_profile_in_use(const fs::path& profile_dir, std::optional<pid_t> ignored) {
  std::error_code error;
  // Reads the link's text without following it, so the target need not exist.
  const fs::path target = fs::read_symlink(profile_dir / kProfileLockName, error);
  if (error) return false;
  const std::string text = target.native();
  if (!base::is_valid_utf8(text)) return false;
  const std::optional<std::uint32_t> pid = profile_lock_pid(text);
  // 0 would probe our own process group, and ids past pid_max belong to no process.
  if (!pid || *pid == 0 || *pid > pid_max()) return false;
  if (ignored && static_cast<pid_t>(*pid) == *ignored) return false;
  // Signal 0 delivers nothing; the call succeeds if the process exists and may be signalled from
  // here.
  return ::kill(static_cast<pid_t>(*pid), 0) == 0;
}

}  // namespace zarvi::capture
