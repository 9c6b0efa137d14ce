// A Chromium-family browser that this program launched and drives over the DevTools pipe. The
// handle owns the browser: releasing it closes the pipe (the browser's cue to exit), waits a short
// grace, then ends the browser's whole process group and reaps it, so no browser process outlives
// its handle.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "capture/devtools/connection.h"
#include "capture/devtools/launch_options.h"
#include "capture/devtools/tab.h"
#include "capture/devtools/temp_profile.h"
#include "platform/process.h"

namespace zarvi::capture::devtools {

class Browser {
 public:
  // Starts the browser and waits until it answers over the pipe. The error describes what failed
  // (no browser found, the start, an early exit with its code, no answer in time).
  [[nodiscard]] static Result<std::unique_ptr<Browser>> launch(const LaunchOptions& options);

  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;
  ~Browser();

  // A DevTools method of the browser itself (no session).
  [[nodiscard]] Result<Json> call(std::string_view method, const Json& params, Deadline deadline);

  // A new tab on about:blank, attached and ready for navigation.
  [[nodiscard]] Result<Tab> new_tab(Deadline deadline);

  [[nodiscard]] Connection& connection() noexcept { return *connection_; }
  // The browser's process id, which also names its process group.
  [[nodiscard]] pid_t pid() const noexcept { return process_->pid(); }

 private:
  struct PrivateTag {};

 public:
  Browser(PrivateTag, std::optional<TempProfile> profile, platform::Process process,
          std::shared_ptr<Connection> connection);

 private:
  // Declared in the order of need: the profile folder goes last, once the process has ended.
  std::optional<TempProfile> temp_profile_;
  std::optional<platform::Process> process_;  // always present until the handle goes
  std::shared_ptr<Connection> connection_;
};

}  // namespace zarvi::capture::devtools
