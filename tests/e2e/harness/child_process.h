// A child process for the e2e tests: started with argv (never a shell) in a process group of its
// own, with pipes on its standard input and output and its standard error in a file. The group is
// ended and reaped when the object goes away, and the child dies with the test process should that
// be killed, so no window, web process or X server outlives a test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace zarvi::e2e {

struct ChildSpec {
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> set_env;
  std::vector<std::string> unset_env;
  std::filesystem::path stderr_file;  // empty: /dev/null
  // An extra pipe whose write end the child gets as this descriptor (Xvfb -displayfd).
  std::optional<int> report_fd;
};

class ChildProcess {
 public:
  [[nodiscard]] static Result<ChildProcess> spawn(const ChildSpec& spec);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();

  [[nodiscard]] pid_t pid() const noexcept { return pid_; }

  [[nodiscard]] Result<void> write_line(std::string_view line);
  void close_stdin();
  // The next line of standard output (without its line break); nothing on timeout or at its end.
  [[nodiscard]] std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // The same for the report pipe.
  [[nodiscard]] std::optional<std::string> read_report_line(std::chrono::milliseconds timeout);
  [[nodiscard]] bool stdout_closed() const noexcept { return stdout_eof_; }
  // What standard output held after its last line feed (read_line keeps it back until one comes).
  [[nodiscard]] std::string take_unterminated_stdout() { return std::exchange(stdout_buffer_, {}); }

  // The exit code (128 + signal for a signal), once the process has ended within `timeout`.
  [[nodiscard]] std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  // Whether every process of the group (the child's own children too) has ended within `timeout`.
  [[nodiscard]] bool wait_group_gone(std::chrono::milliseconds timeout);
  // SIGTERM to the whole group, SIGKILL after a grace period, then reaps the child.
  void terminate();

 private:
  ChildProcess() = default;
  [[nodiscard]] std::optional<std::string> read_line_from(int fd, std::string& buffer, bool& eof,
                                                          std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int report_fd_ = -1;
  std::string stdout_buffer_;
  std::string report_buffer_;
  bool stdout_eof_ = false;
  bool report_eof_ = false;
  std::optional<int> exit_code_;
};

}  // namespace zarvi::e2e
