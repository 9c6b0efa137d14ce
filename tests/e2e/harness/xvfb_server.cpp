#include "e2e/harness/xvfb_server.h"

#include <chrono>

namespace zarvi::e2e {

Result<std::unique_ptr<XvfbServer>> XvfbServer::start(const std::filesystem::path& log_file) {
  constexpr int kDisplayFd = 3;
  ChildProcess process = ZARVI_TRY(ChildProcess::spawn(
      {.argv = {"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                "-noreset"},
       .set_env = {},
       .unset_env = {},
       .stderr_file = log_file,
       .report_fd = kDisplayFd}));
  const std::optional<std::string> number = process.read_report_line(std::chrono::seconds(30));
  if (!number || number->empty()) return fail("Xvfb reported no display (see " + log_file.string() + ")");
  return std::unique_ptr<XvfbServer>(new XvfbServer(std::move(process), ":" + *number));
}

Result<void> XvfbServer::screenshot(const std::filesystem::path& png) const {
  ChildProcess import = ZARVI_TRY(ChildProcess::spawn(
      {.argv = {"import", "-display", display_, "-window", "root", png.string()}, .set_env = {}, .unset_env = {},
       .stderr_file = {}, .report_fd = std::nullopt}));
  const std::optional<int> code = import.wait_exit(std::chrono::seconds(60));
  if (code != 0) return fail("import could not take a screenshot of " + display_);
  return {};
}

std::vector<std::pair<std::string, std::string>> XvfbServer::environment() const {
  return {{"DISPLAY", display_},
          {"NO_AT_BRIDGE", "1"},
          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
}

}  // namespace zarvi::e2e
