// The render server's job windows on the webview shell: which webview belongs to which render job
// (so that only the current job's window reaches the job commands), and the JobHost that
// opens and destroys them on the main thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "automation/render/app_heap_report.h"
#include "automation/render/job_host.h"
#include "automation/render/slot.h"
#include "base/poisonable.h"
#include "base/result.h"
#include "shell/app.h"
#include "shell/webview_id.h"

namespace zarvi::automation::render {

inline constexpr std::string_view kJobWindowsPoisoned = "the render job windows are unavailable";

// Managed state of the render application: the open job window, if any. Once a holder of its
// lock has left by an exception every operation fails with kJobWindowsPoisoned (a job that then
// cannot be reached ends at its time limit).
class JobWindows {
 public:
  [[nodiscard]] Result<void> opened(JobId job, shell::WebviewId webview);
  void closed(JobId job);
  [[nodiscard]] Result<std::optional<shell::WebviewId>> webview_of(JobId job);
  // The job whose window is `webview`, while that window is open.
  [[nodiscard]] Result<std::optional<JobId>> job_of(shell::WebviewId webview);

 private:
  base::Poisonable<std::map<JobId, shell::WebviewId>> open_;
};

class ShellJobHost final : public JobHost {
 public:
  // `app` and its states live until the process ends.
  ShellJobHost(shell::App& app, HeapReport heap_report) noexcept : app_(app), heap_report_(heap_report) {}

  [[nodiscard]] Result<void> start(const JobStart& job) override;
  // Hands the destruction to the main thread and returns at once; is_open() tells when it is done.
  void close(JobId job) override;
  [[nodiscard]] bool is_open(JobId job) override;

 private:
  shell::App& app_;
  HeapReport heap_report_;
};

}  // namespace zarvi::automation::render
