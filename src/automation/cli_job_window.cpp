#include "automation/cli_job_window.h"

#include "automation/cli_args.h"
#include "automation/cli_job_bridge_script.h"

namespace zarvi::automation {

namespace {

Result<shell::Window> open_tool_window(shell::App& app, const RunRequest& request) {
  return app.create_window(tool_window_config(request));
}

}  // namespace

std::string tool_page_address(const RunRequest& request) {
  return "index.html#/tool/" + cli_percent_encode(request.tool_id) + "?" + request.query;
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
      .init_scripts = {cli_bridge_script(request)},
  };
}

// The command-line job and the render job open the same window; they differ only in when.
Result<shell::Window> cli_open_tool_window(shell::App& app, const RunRequest& request) {
  return open_tool_window(app, request);
}

Result<shell::Window> render_open_tool_window(shell::App& app, const RunRequest& request) {
  return open_tool_window(app, request);
}

}  // namespace zarvi::automation
