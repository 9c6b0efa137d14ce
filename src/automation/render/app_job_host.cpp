#include "automation/render/app_job_host.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "automation/cli_job/log.h"
#include "automation/cli_job/window.h"

namespace zarvi::automation {

namespace {

// How long close() waits for the main thread to take the window down.
constexpr std::chrono::milliseconds kCloseHandOverWait{1000};

}  // namespace

Result<void> RenderJobWindows::opened(RenderJobId job, shell::WebviewId webview) {
  auto open = ZARVI_TRY(open_.lock(kJobWindowsPoisoned));
  (*open)[job] = webview;
  return {};
}

void RenderJobWindows::closed(RenderJobId job) {
  if (auto open = open_.lock(kJobWindowsPoisoned)) (*open)->erase(job);
}

Result<std::optional<shell::WebviewId>> RenderJobWindows::webview_of(RenderJobId job) {
  auto open = ZARVI_TRY(open_.lock(kJobWindowsPoisoned));
  const auto found = open->find(job);
  if (found == open->end()) return std::optional<shell::WebviewId>{};
  return std::optional<shell::WebviewId>{found->second};
}

Result<std::optional<RenderJobId>> RenderJobWindows::job_of(shell::WebviewId webview) {
  auto open = ZARVI_TRY(open_.lock(kJobWindowsPoisoned));
  for (const auto& [job, view] : *open) {
    if (view == webview) return std::optional<RenderJobId>{job};
  }
  return std::optional<RenderJobId>{};
}

Result<void> ShellRenderJobHost::start(const RenderJobStart& job) {
  app_.post_to_main([&app = app_, job] {
    RenderSlot& slot = app.state<RenderSlot>();
    const auto page_failed = [&slot, id = job.id](const std::string& reason) {
      render_slot_complete(slot, id, outcome::Failed{std::string(kToolPageNotLoaded) + reason});
    };
    if (Result<void> address = check_tool_page_address(job.request); !address) {
      page_failed(address.error());
      return;
    }
    Result<shell::Window> window = render_open_tool_window(app, job.request, page_failed);
    if (!window) {
      render_window_failed(slot, job.id, window.error());
      return;
    }
    if (Result<void> recorded = app.state<RenderJobWindows>().opened(job.id, window->webview_id()); !recorded) {
      // A window nobody knows of could never be closed, and would block every later job's window.
      [[maybe_unused]] const Result<void> gone = window->destroy();
      render_window_failed(slot, job.id, recorded.error());
    }
  });
  return {};
}

void ShellRenderJobHost::close(RenderJobId job) {
  auto destroyed = std::make_shared<std::promise<void>>();
  std::future<void> done = destroyed->get_future();
  app_.post_to_main([&app = app_, job, destroyed, heap_report = heap_report_] {
    RenderJobWindows& windows = app.state<RenderJobWindows>();
    const std::optional<shell::WebviewId> webview = windows.webview_of(job).value_or(std::nullopt);
    // Destroyed, not closed: a close request could be refused, and it could end the application.
    if (std::optional<shell::Window> window = app.window(kToolWindowLabel);
        window && webview && window->webview_id() == *webview) {
      [[maybe_unused]] const Result<void> gone = window->destroy();
    }
    windows.closed(job);
    if (heap_report == HeapReport::AfterEachJob) write_to_stderr(heap_report_line(heap_bytes_in_use()));
    destroyed->set_value();
  });
  // NOTE: the job's caller looks for the window at once and then only every 25 ms; waiting here
  // for the main thread (usually well under a millisecond) spares every job that pause. A task
  // that never runs breaks the promise, and a busy main thread is waited for only so long.
  [[maybe_unused]] const std::future_status status = done.wait_for(kCloseHandOverWait);
}

bool ShellRenderJobHost::is_open(RenderJobId job) {
  // A poisoned record cannot say: the window counts as gone, so the job does not wait for it.
  return app_.state<RenderJobWindows>().webview_of(job).value_or(std::nullopt).has_value();
}

}  // namespace zarvi::automation
