// What the graphical-application e2e tests share: one X server for the whole test binary, a
// private home per test (HOME and the XDG folders, so the single-instance channel, the window
// state and the desktop entry land there), and the real `zarvi` executable started in it with its
// page's console on standard output.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "e2e/harness/xvfb_server.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace zarvi::e2e {

class SelftestApp;

// Null when the X server could not start (the tests then fail with the reason).
[[nodiscard]] XvfbServer* gui_display();

// A fresh folder with home/, data/, config/, cache/ and run/ (0700) inside; removed at the end.
class TestHome {
 public:
  TestHome();

  [[nodiscard]] const std::filesystem::path& root() const noexcept { return folder_.path(); }
  [[nodiscard]] std::filesystem::path data_home() const { return root() / "data"; }
  [[nodiscard]] std::filesystem::path config_home() const { return root() / "config"; }
  // The display's environment and the private folders.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> environment() const;

 private:
  testing::ScratchFolder folder_{"gui-e2e"};
};

// Writes `content` to `path`, creating its folders.
void write_file(const std::filesystem::path& path, std::string_view content);

// A page script that starts `command` without awaiting it (its answer or failure is pushed to
// `window.<order>` as {<answer_key>: v} or {failed: e}), waits `settle_ms`, then awaits a
// `desktop_poll_events` and pushes "poll": ["poll"] shows that the command held back nothing.
[[nodiscard]] std::string slow_command_then_poll(std::string_view order, std::string_view command,
                                                 const nlohmann::json& args, std::string_view answer_key,
                                                 int settle_ms);

// Runs the code between construction and destruction in `folder` (children inherit it).
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder);
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  ~WorkingFolder();

 private:
  std::filesystem::path previous_;
};

// Sets XDG_DATA_HOME of this process (and so of the program it starts) for a scope.
class ScopedDataHome {
 public:
  explicit ScopedDataHome(const std::filesystem::path& folder);
  ScopedDataHome(const ScopedDataHome&) = delete;
  ScopedDataHome& operator=(const ScopedDataHome&) = delete;
  ~ScopedDataHome();

 private:
  std::optional<std::string> previous_;
};

// The real program, started in the current folder.
class Zarvi {
 public:
  // `env` replaces or adds variables of the home's environment (a test's own session bus).
  [[nodiscard]] static Result<std::unique_ptr<Zarvi>> start(
      const TestHome& home, std::vector<std::string> args, std::string_view log_name,
      const std::vector<std::pair<std::string, std::string>>& env = {});

  // The text after "{prefix} " of the next page console line that carries it, as JSON.
  [[nodiscard]] Result<nlohmann::json> wait_page(std::string_view prefix);
  // The same, as the page wrote it.
  [[nodiscard]] Result<std::string> wait_page_text(std::string_view prefix);

  [[nodiscard]] testing::ChildProcess& process() noexcept { return process_; }
  [[nodiscard]] std::string stderr_text() const;

 private:
  Zarvi(testing::ChildProcess process, std::filesystem::path stderr_file)
      : process_(std::move(process)), stderr_file_(std::move(stderr_file)) {}

  testing::ChildProcess process_;
  std::filesystem::path stderr_file_;
};

// Runs a program to its end under the test's display and home; gives its exit code.
[[nodiscard]] Result<int> run_to_end(const TestHome& home, std::vector<std::string> argv);

// The same, giving its first line of output.
[[nodiscard]] Result<std::string> first_output_line(const TestHome& home, std::vector<std::string> argv);

// Calls `command` with `args` from the page in `window` of `app` and gives how the call settled:
// {"resolved": value} or {"rejected": message}.
[[nodiscard]] Result<nlohmann::json> invoke_settled(SelftestApp& app, std::string_view command,
                                                    const nlohmann::json& args, std::string_view window = "main");

// A call from the page in `window` and how it settles: {"resolved": value} or {"rejected": message}.
struct SettledCall {
  const char* window;
  const char* command;
  nlohmann::json args;
  nlohmann::json expected;
};

// Makes each call in turn and checks how it settled; `after_each` checks what must still hold
// after every call.
void expect_settled(SelftestApp& app, std::span<const SettledCall> calls,
                    const std::function<void()>& after_each = {});

}  // namespace zarvi::e2e
