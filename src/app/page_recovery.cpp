/*
 * Reacts when a window's web process ends. The handler asks PageRecovery for a step, writes one
 * line about it to standard error and then carries the step out. The state is the time of the last
 * reload and a stopped flag that is never cleared, so no page is loaded after the stopped page.
 */
#include "app/page_recovery.h"

#include <unistd.h>

#include <memory>
#include <tuple>

namespace zarvi::app {

PageRecovery::Step PageRecovery::on_ended(std::chrono::steady_clock::time_point now) {
  if (stopped_) return Step::Nothing;
  // The grace counts from the last reload decision. After a reload at 0 s, an ending at 7 s stops
  // the window; one at 10 s or later reloads again and restarts the count.
  if (reloaded_at_ && now - *reloaded_at_ < kReloadGrace) {
    stopped_ = true;
    return Step::ShowStoppedPage;
  }
  reloaded_at_ = now;
  return Step::Reload;
}

std::string page_ended_line(std::string_view label, shell::WebProcessEnd end, PageRecovery::Step step) {
  std::string line = "zarvi: the page of the window \"";
  line.append(label).append("\" stopped: its web process ").append(shell::web_process_end_text(end));
  switch (step) {
    case PageRecovery::Step::Reload:
      line.append("; loading it again");
      break;
    case PageRecovery::Step::ShowStoppedPage:
      line.append(" again within ")
          .append(std::to_string(kReloadGrace.count()))
          .append(" s of being loaded again; it is not loaded again");
      break;
    // The line then names only how the process ended, with no further action.
    case PageRecovery::Step::Nothing:
      break;
  }
  line.push_back('\n');
  return line;
}

std::string page_stopped_html(shell::WebProcessEnd end) {
  // The page carries its style inline and its policy blocks everything else, so it needs nothing
  // from the application's own page.
  std::string html = R"HTML(<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<title>Zarvi</title>
<style>
html, body { margin: 0; height: 100%; background: #f3ede4; color: #3b3630; font: 16px/1.5 sans-serif; }
main { max-width: 34em; padding: 3em 2em; }
h1 { font-size: 1.4em; margin: 0 0 0.5em; }
</style></head>
<body><main>
<h1>Zarvi stopped showing its page</h1>
<p>The page ended twice in a short time (its web process )HTML";
  html.append(shell::web_process_end_text(end));
  html.append(R"HTML(), so it is not loaded again. Quit Zarvi and start it again.</p>
</main></body></html>
)HTML");
  return html;
}

std::function<void(shell::Window&, shell::WebProcessEnd)> page_recovery_handler() {
  // A std::function can be copied, and copies share this one PageRecovery through the pointer.
  // Each call of page_recovery_handler() makes a new one, so windows given separate handlers are
  // counted separately.
  return [recovery = std::make_shared<PageRecovery>()](shell::Window& window, shell::WebProcessEnd end) {
    const PageRecovery::Step step = recovery->on_ended(std::chrono::steady_clock::now());
    const std::string line = page_ended_line(window.label(), end, step);
    // One write, so the line never mixes with another thread's output.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    switch (step) {
      case PageRecovery::Step::Reload:
        std::ignore = window.reload();
        break;
      case PageRecovery::Step::ShowStoppedPage:
        std::ignore = window.load_html(page_stopped_html(end));
        break;
      case PageRecovery::Step::Nothing:
        break;
    }
  };
}

}  // namespace zarvi::app
