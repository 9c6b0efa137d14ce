#include "automation/render_app_job_host.h"

#include "automation/cli_job_window.h"

namespace zarvi::automation {

void RenderJobWindows::opened(RenderJobId job, shell::WebviewId webview) {
  std::lock_guard lock(mutex_);
  open_[job] = webview;
}

void RenderJobWindows::closed(RenderJobId job) {
  std::lock_guard lock(mutex_);
  open_.erase(job);
}

std::optional<shell::WebviewId> RenderJobWindows::webview_of(RenderJobId job) const {
  std::lock_guard lock(mutex_);
  const auto found = open_.find(job);
  if (found == open_.end()) return std::nullopt;
  return found->second;
}

std::optional<RenderJobId> RenderJobWindows::job_of(shell::WebviewId webview) const {
  std::lock_guard lock(mutex_);
  for (const auto& [job, view] : open_) {
    if (view == webview) return job;
  }
  return std::nullopt;
}

Result<void> ShellRenderJobHost::start(const RenderJobStart& job) {
  app_.post_to_main([&app = app_, job] {
    Result<shell::Window> window = render_open_tool_window(app, job.request);
    if (!window) {
      render_window_failed(app.state<RenderSlot>(), job.id, window.error());
      return;
    }
    app.state<RenderJobWindows>().opened(job.id, window->webview_id());
  });
  return {};
}

void ShellRenderJobHost::close(RenderJobId job) {
  app_.post_to_main([&app = app_, job] {
    RenderJobWindows& windows = app.state<RenderJobWindows>();
    const std::optional<shell::WebviewId> webview = windows.webview_of(job);
    // Destroyed, not closed: a close request could be refused, and it could end the application.
    if (std::optional<shell::Window> window = app.window(kToolWindowLabel);
        window && webview && window->webview_id() == *webview) {
      [[maybe_unused]] const Result<void> destroyed = window->destroy();
    }
    windows.closed(job);
  });
}

bool ShellRenderJobHost::is_open(RenderJobId job) { return app_.state<RenderJobWindows>().webview_of(job).has_value(); }

}  // namespace zarvi::automation
