// A private X server for real windows in tests: Xvfb picks a free display itself and reports it
// on a pipe (-displayfd), so tests running side by side never race for a display number.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "support/child_process.h"

namespace zarvi::e2e {

class XvfbServer {
 public:
  [[nodiscard]] static Result<std::unique_ptr<XvfbServer>> start(const std::filesystem::path& log_file);

  // ":N"
  [[nodiscard]] const std::string& display() const noexcept { return display_; }

  // A PNG of the whole screen, read over this process's own connection to the server.
  [[nodiscard]] Result<void> screenshot(const std::filesystem::path& png) const;

  // The environment a program needs to show its windows here and nowhere else: this display, no
  // accessibility bridge and no session bus (nothing gets autolaunched that would outlive it).
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> environment() const;

 private:
  XvfbServer(testing::ChildProcess process, std::string display) : process_(std::move(process)), display_(std::move(display)) {}

  testing::ChildProcess process_;
  std::string display_;
};

}  // namespace zarvi::e2e
