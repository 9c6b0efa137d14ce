// The render server's job windows on the webview shell: which webview belongs to which render job
// (so that only the current job's window reaches the job commands), and the RenderJobHost that
// opens and destroys them on the main thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "automation/render_job_host.h"
#include "automation/render_slot.h"
#include "shell/app.h"
#include "shell/webview_id.h"

namespace zarvi::automation {

// Managed state of the render application: the open job window, if any.
class RenderJobWindows {
 public:
  void opened(RenderJobId job, shell::WebviewId webview);
  void closed(RenderJobId job);
  [[nodiscard]] std::optional<shell::WebviewId> webview_of(RenderJobId job) const;
  // The job whose window is `webview`, while that window is open.
  [[nodiscard]] std::optional<RenderJobId> job_of(shell::WebviewId webview) const;

 private:
  mutable std::mutex mutex_;
  std::map<RenderJobId, shell::WebviewId> open_;
};

class ShellRenderJobHost final : public RenderJobHost {
 public:
  // `app` and its states live until the process ends.
  explicit ShellRenderJobHost(shell::App& app) noexcept : app_(app) {}

  [[nodiscard]] Result<void> start(const RenderJobStart& job) override;
  // Returns once the main thread has destroyed the window, or after a short wait for it.
  void close(RenderJobId job) override;
  [[nodiscard]] bool is_open(RenderJobId job) override;

 private:
  shell::App& app_;
};

}  // namespace zarvi::automation
