// What a configured window does when the web process behind its page ends: it loads the page again
// and says why on standard error. A page that ends again within kReloadGrace of being loaded again
// would only loop (a page that crashes its process at start), so the window then shows a short
// page of its own instead and loads the application's page no more.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/window.h"

namespace zarvi::app {

inline constexpr std::chrono::seconds kReloadGrace{10};

// The window's course, one decision per ending; the clock is the caller's.
class PageRecovery {
 public:
  enum class Step {
    Reload,
    ShowStoppedPage,
    // The stopped page was shown already: nothing more is loaded.
    Nothing,
  };

  [[nodiscard]] Step on_ended(std::chrono::steady_clock::time_point now);

 private:
  std::optional<std::chrono::steady_clock::time_point> reloaded_at_;
  bool stopped_ = false;
};

// The line written to standard error for one ending of `label`'s page (with its line break).
[[nodiscard]] std::string page_ended_line(std::string_view label, shell::WebProcessEnd end, PageRecovery::Step step);

// The document shown in place of a page that keeps ending.
[[nodiscard]] std::string page_stopped_html(shell::WebProcessEnd end);

// A handler for WindowHandlers::on_web_process_ended with its own PageRecovery.
[[nodiscard]] std::function<void(shell::Window&, shell::WebProcessEnd)> page_recovery_handler();

}  // namespace zarvi::app
