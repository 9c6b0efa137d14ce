#include "automation/render_app_job_host.h"

#include <chrono>
#include <future>
#include <memory>

#include "automation/cli_job_window.h"

namespace zarvi::automation {

namespace {

// How long close() waits for the main thread to take the window down.
constexpr std::chrono::milliseconds kCloseHandOverWait{1000};

}  // namespace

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
  auto destroyed = std::make_shared<std::promise<void>>();
  std::future<void> done = destroyed->get_future();
  app_.post_to_main([&app = app_, job, destroyed] {
    RenderJobWindows& windows = app.state<RenderJobWindows>();
    const std::optional<shell::WebviewId> webview = windows.webview_of(job);
    // Destroyed, not closed: a close request could be refused, and it could end the application.
    if (std::optional<shell::Window> window = app.window(kToolWindowLabel);
        window && webview && window->webview_id() == *webview) {
      [[maybe_unused]] const Result<void> gone = window->destroy();
    }
    windows.closed(job);
    destroyed->set_value();
  });
  // NOTE: the job's caller looks for the window at once and then only every 25 ms; waiting here
  // for the main thread (usually well under a millisecond) spares every job that pause. A task
  // that never runs breaks the promise, and a busy main thread is waited for only so long.
  [[maybe_unused]] const std::future_status status = done.wait_for(kCloseHandOverWait);
}

bool ShellRenderJobHost::is_open(RenderJobId job) { return app_.state<RenderJobWindows>().webview_of(job).has_value(); }

}  // namespace zarvi::automation
