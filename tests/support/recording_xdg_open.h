// A stand-in `xdg-open` for tests: a script in a folder of its own that records each call's
// arguments (one line per call, arguments separated by a tab) instead of opening anything. Put
// `bin_folder()` first on the PATH of the program under test.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace zarvi::testing {

class RecordingXdgOpen {
 public:
  RecordingXdgOpen();

  [[nodiscard]] const std::filesystem::path& bin_folder() const noexcept { return bin_; }
  // `bin_folder()` in front of this process's PATH, for a child's environment.
  [[nodiscard]] std::string path_with_bin_first() const;

  // The calls recorded so far, oldest first.
  [[nodiscard]] std::vector<std::string> calls() const;
  // The calls once there are at least `count` of them, or what there is when `timeout` passed.
  [[nodiscard]] std::vector<std::string> wait_for_calls(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  ScratchFolder folder_{"xdg-open"};
  std::filesystem::path bin_;
  std::filesystem::path log_;
};

}  // namespace zarvi::testing
