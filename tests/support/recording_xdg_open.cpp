/*
 * Puts an executable shell script named xdg-open into a scratch folder and reads back the log that
 * the script appends to. The script and the test share nothing but that log file, so waiting for
 * calls means reading the file again until it has enough lines.
 */
#include "support/recording_xdg_open.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/wait_until.h"

namespace zarvi::testing {

// The shell joins "$*" with the first character of IFS, here a tab, so each call becomes one line;
// >> keeps the lines of earlier calls.
RecordingXdgOpen::RecordingXdgOpen() : bin_(folder_.path() / "bin"), log_(folder_.path() / "calls.log") {
  // Written to a temporary name and renamed, so that a call can never see half a script.
  const std::filesystem::path script = folder_.write("bin/.xdg-open",
                                                     "#!/bin/sh\n"
                                                     "IFS='\t'\n"
                                                     "printf '%s\\n' \"$*\" >> '" + log_.string() + "'\n");
  // The mode is set before the rename, so the name xdg-open first appears on a script that can
  // already run.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::filesystem::rename(script, bin_ / "xdg-open");
}

std::string RecordingXdgOpen::path_with_bin_first() const {
  const char* path = std::getenv("PATH");
  return bin_.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

std::vector<std::string> RecordingXdgOpen::calls() const {
  std::vector<std::string> lines;
  // Before the first call there is no log; the stream then fails to open and the result is empty.
  std::ifstream in(log_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> RecordingXdgOpen::wait_for_calls(std::size_t count, std::chrono::milliseconds timeout) const {
  std::vector<std::string> now;
  (void)wait_until(
      [&] {
        now = calls();
        return now.size() >= count;
      },
      timeout, std::to_string(count) + " xdg-open calls");
  // This is the last reading, whether or not the wait succeeded, so a failing test can show the
  // calls that did come.
  return now;
}

}  // namespace zarvi::testing
