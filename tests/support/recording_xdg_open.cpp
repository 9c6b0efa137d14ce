#include "support/recording_xdg_open.h"

#include <cstdlib>
#include <fstream>
#include <thread>

namespace zarvi::testing {

RecordingXdgOpen::RecordingXdgOpen() : bin_(folder_.path() / "bin"), log_(folder_.path() / "calls.log") {
  // Written to a temporary name and renamed, so that a call can never see half a script.
  const std::filesystem::path script = folder_.write("bin/.xdg-open",
                                                     "#!/bin/sh\n"
                                                     "IFS='\t'\n"
                                                     "printf '%s\\n' \"$*\" >> '" + log_.string() + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::filesystem::rename(script, bin_ / "xdg-open");
}

std::string RecordingXdgOpen::path_with_bin_first() const {
  const char* path = std::getenv("PATH");
  return bin_.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

std::vector<std::string> RecordingXdgOpen::calls() const {
  std::vector<std::string> lines;
  std::ifstream in(log_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> RecordingXdgOpen::wait_for_calls(std::size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    std::vector<std::string> now = calls();
    if (now.size() >= count || std::chrono::steady_clock::now() >= deadline) return now;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace zarvi::testing
