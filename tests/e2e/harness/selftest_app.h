// Drives the self-test program (tests/e2e/selftest_app_main.cpp): starts it on a display, sends
// it JSON requests and waits for their answers and for the events it reports. Lines that are no
// answer (events, page console lines) are kept, so a test can wait for them later.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "support/child_process.h"
#include "e2e/harness/xvfb_server.h"

namespace zarvi::e2e {

// Long enough for a loaded machine; only a broken program ever waits this long.
inline constexpr std::chrono::seconds kPatience{60};

struct SelftestOptions {
  std::vector<std::string> args;
  bool forward_console = true;
  bool with_display = true;
  std::filesystem::path stderr_file;
  // Set on top of the test's own environment (a home of its own, say).
  std::vector<std::pair<std::string, std::string>> env{};
};

class SelftestApp {
 public:
  [[nodiscard]] static Result<std::unique_ptr<SelftestApp>> start(const XvfbServer* display,
                                                                  const SelftestOptions& options);

  // Sends {"op": …, …} with a fresh id and gives back the answer's value, or its error text.
  [[nodiscard]] Result<nlohmann::json> request(nlohmann::json request);
  // Runs `body` as an async function in the window `label` and gives back what it returned.
  [[nodiscard]] Result<nlohmann::json> eval(std::string_view body, std::string_view label = "main");

  // The next event called `name` that `matches` accepts (one already received counts).
  [[nodiscard]] Result<nlohmann::json> wait_event(std::string_view name,
                                                  const std::function<bool(const nlohmann::json&)>& matches = {});
  // The next "loaded" event of the window `label`.
  [[nodiscard]] Result<nlohmann::json> wait_loaded(std::string_view label);
  // The labels of the program's windows, in creation order.
  [[nodiscard]] Result<std::vector<std::string>> window_labels();
  // Destroys every window whose label is not in `keep`: what a test opened goes with it, also when
  // its assertions stopped it halfway.
  [[nodiscard]] Result<void> destroy_windows_except(const std::vector<std::string>& keep);

  // Waits for a page console line that contains `text`.
  [[nodiscard]] bool wait_console(std::string_view text);
  // The page console lines read so far, and those from the `first` on: what a page wrote before
  // an answer that came after it.
  [[nodiscard]] std::size_t console_count() const noexcept { return console_.size(); }
  [[nodiscard]] std::vector<std::string> console_since(std::size_t first) const;

  [[nodiscard]] testing::ChildProcess& process() noexcept { return process_; }
  [[nodiscard]] std::string stderr_text() const;

 private:
  SelftestApp(testing::ChildProcess process, std::filesystem::path stderr_file)
      : process_(std::move(process)), stderr_file_(std::move(stderr_file)) {}
  // Reads one more line into the kept lines; false at the end or on timeout.
  bool read_one(std::chrono::steady_clock::time_point deadline);

  testing::ChildProcess process_;
  std::filesystem::path stderr_file_;
  std::deque<nlohmann::json> events_;
  std::vector<std::string> console_;
  std::size_t console_seen_ = 0;
  std::deque<nlohmann::json> answers_;
  long next_id_ = 1;
};

}  // namespace zarvi::e2e
