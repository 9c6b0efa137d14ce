#include "automation/render/app_job_host.h"

#include <string>

#include "automation/job_log.h"
#include "automation/cli_job/window.h"

namespace zarvi::automation::render {

Result<void> JobWindows::opened(JobId job, shell::WebviewId webview) {
  auto open = ZARVI_TRY(open_.lock(kJobWindowsPoisoned));
  (*open)[job] = webview;
  return {};
}

void JobWindows::closed(JobId job) {
  if (auto open = open_.lock(kJobWindowsPoisoned)) (*open)->erase(job);
}

Result<std::optional<shell::WebviewId>> JobWindows::webview_of(JobId job) {
  auto open = ZARVI_TRY(open_.lock(kJobWindowsPoisoned));
  const auto found = open->find(job);
  if (found == open->end()) return std::optional<shell::WebviewId>{};
  return std::optional<shell::WebviewId>{found->second};
}

Result<std::optional<JobId>> JobWindows::job_of(shell::WebviewId webview) {
  auto open = ZARVI_TRY(open_.lock(kJobWindowsPoisoned));
  for (const auto& [job, view] : *open) {
    if (view == webview) return std::optional<JobId>{job};
  }
  return std::optional<JobId>{};
}

Result<void> ShellJobHost::start(const JobStart& job) {
  app_.post_to_main([&app = app_, job] {
    RenderSlot& slot = app.state<RenderSlot>();
    const auto page_failed = [&slot, id = job.id](const std::string& message) {
      slot_complete(slot, id, outcome::Failed{message});
    };
    if (Result<void> address = cli_job::check_tool_page_address(job.request); !address) {
      page_failed(std::string(cli_job::kToolPageNotLoaded) + address.error());
      return;
    }
    Result<shell::Window> window = cli_job::open_tool_window(app, job.request, page_failed);
    if (!window) {
      window_failed(slot, job.id, window.error());
      return;
    }
    if (Result<void> recorded = app.state<JobWindows>().opened(job.id, window->webview_id()); !recorded) {
      // A window nobody knows of could never be closed, and would block every later job's window.
      [[maybe_unused]] const Result<void> gone = window->destroy();
      window_failed(slot, job.id, recorded.error());
    }
  });
  return {};
}

void ShellJobHost::close(JobId job) {
  // Returns at once: the job's caller then looks for the window until it has gone.
  app_.post_to_main([&app = app_, job, heap_report = heap_report_] {
    JobWindows& windows = app.state<JobWindows>();
    const std::optional<shell::WebviewId> webview = windows.webview_of(job).value_or(std::nullopt);
    // Destroyed, not closed: a close request could be refused, and it could end the application.
    if (std::optional<shell::Window> window = app.window(cli_job::kToolWindowLabel);
        window && webview && window->webview_id() == *webview) {
      [[maybe_unused]] const Result<void> gone = window->destroy();
    }
    if (heap_report == HeapReport::AfterEachJob) write_to_stderr(heap_report_line(heap_bytes_in_use()));
    // Last, so that the job's caller, which waits for the window to go, answers after the report.
    windows.closed(job);
  });
}

bool ShellJobHost::is_open(JobId job) {
  // A poisoned record cannot say: the window counts as gone, so the job does not wait for it.
  return app_.state<JobWindows>().webview_of(job).value_or(std::nullopt).has_value();
}

}  // namespace zarvi::automation::render
