#include "automation/cli_job/window.h"

#include <utility>

#include "automation/cli_args.h"
#include "automation/cli_job/bridge_script.h"
#include "base/percent_encoding.h"
#include "base/utf8.h"

namespace zarvi::automation::cli_job {

std::string tool_page_address(const RunRequest& request) {
  return "index.html#/tool/" + base::percent_encode(request.tool_id) + "?" + request.query;
}

Result<void> check_tool_page_address(const RunRequest& request) {
  const std::string address = tool_page_address(request);
  if (address.find('\0') != std::string::npos) return fail("its address contains a NUL character");
  if (!base::is_valid_utf8(address)) return fail("its address is not valid UTF-8");
  return {};
}

std::string tool_page_stopped(shell::WebProcessEnd end) {
  return std::string(kToolPageStopped).append(shell::web_process_end_text(end));
}

shell::WindowConfig tool_window_config(const RunRequest& request) {
  return shell::WindowConfig{
      .label = std::string(kToolWindowLabel),
      .url = tool_page_address(request),
      .title = "Zarvi",
      .size = {1200, 800},
      .position = shell::Position{-4000, -4000},
      .visibility = shell::Visibility::Shown,
      .focus = shell::Focus::Leave,
      // Rendered like any window, but never on a screen where a user could see or type into it.
      .surface = shell::Surface::Offscreen,
      .init_scripts = {bridge_script(request)},
  };
}

// The command-line job opens it once from its setup hook, the render server once per job.
Result<shell::Window> open_tool_window(shell::App& app, const RunRequest& request, ToolPageFailed on_page_failed) {
  shell::WindowConfig config = tool_window_config(request);
  config.on_load_failed = [on_page_failed](const std::string& reason) {
    on_page_failed(std::string(kToolPageNotLoaded) + reason);
  };
  // Nothing is loaded again: the job ends, and its window goes with the process or the render job.
  shell::WindowHandlers handlers{
      .on_web_process_ended = [on_page_failed = std::move(on_page_failed)](
                                  shell::Window& /*window*/, shell::WebProcessEnd end) {
        on_page_failed(tool_page_stopped(end));
      }};
  return app.create_window(std::move(config), std::move(handlers));
}

}  // namespace zarvi::automation::cli_job
