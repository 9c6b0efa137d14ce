// The one way tests, harnesses and benchmark runners start a program: argv (never a shell), the
// environment with variables set or removed, a working folder, and each standard descriptor piped,
// sent to a file or /dev/null, inherited or closed. The child dies with the thread that started it
// (PR_SET_PDEATHSIG) and is ended when the object goes away (its process group when it has one of
// its own), so nothing it started outlives a test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"

namespace zarvi::testing {

// Where one standard descriptor of the child goes.
class Stdio {
 public:
  enum class Kind { Pipe, Null, Inherit, Closed, File, PipeWithoutReader };

  [[nodiscard]] static Stdio pipe() { return Stdio(Kind::Pipe, {}); }
  [[nodiscard]] static Stdio null() { return Stdio(Kind::Null, {}); }
  [[nodiscard]] static Stdio inherit() { return Stdio(Kind::Inherit, {}); }
  // The descriptor is not open at all when the program starts (`program >&-`).
  [[nodiscard]] static Stdio closed() { return Stdio(Kind::Closed, {}); }
  // The write end of a pipe whose reader has already gone (`program | true` after `true` ended).
  [[nodiscard]] static Stdio pipe_without_reader() { return Stdio(Kind::PipeWithoutReader, {}); }
  // Read from for standard input; created or truncated for standard output and error.
  [[nodiscard]] static Stdio file(std::filesystem::path path) { return Stdio(Kind::File, std::move(path)); }

  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

 private:
  Stdio(Kind kind, std::filesystem::path path) : kind_(kind), path_(std::move(path)) {}
  Kind kind_;
  std::filesystem::path path_;
};

enum class BaseEnvironment { Inherit, Empty };
enum class ProcessGroup { Own, Inherit };

struct ChildSpec {
  std::vector<std::string> argv{};  // argv[0] is looked up on PATH when it has no slash
  std::vector<std::pair<std::string, std::string>> set_env{};
  std::vector<std::string> unset_env{};
  BaseEnvironment base_env = BaseEnvironment::Inherit;
  std::filesystem::path working_folder{};  // empty: the test's own
  Stdio in = Stdio::pipe();
  Stdio out = Stdio::pipe();
  Stdio err = Stdio::null();
  // An extra pipe whose write end the child gets as this descriptor (Xvfb -displayfd).
  std::optional<int> report_fd{};
  ProcessGroup group = ProcessGroup::Own;
};

// What a program left behind once it ended: everything it wrote on piped outputs and its code.
struct Finished {
  std::string out;
  std::string err;
  int exit_code = -1;  // 128 + signal for a signal
};

class ChildProcess {
 public:
  [[nodiscard]] static Result<ChildProcess> spawn(const ChildSpec& spec);
  // A forked copy of this process that runs `body` and exits with what it returns, for tests that
  // need several processes of their own code (flock, another user). Only plain system calls in
  // `body`: other threads' locks may be held forever in the copy.
  [[nodiscard]] static Result<ChildProcess> fork_running(const std::function<int()>& body,
                                                         ProcessGroup group = ProcessGroup::Own);
  // Runs a program to its end with piped outputs collected; an error when it did not end in time.
  [[nodiscard]] static Result<Finished> run(const ChildSpec& spec, std::chrono::milliseconds timeout);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();

  [[nodiscard]] pid_t pid() const noexcept { return pid_; }

  [[nodiscard]] Result<void> write(std::string_view bytes);
  [[nodiscard]] Result<void> write_line(std::string_view line);
  void close_stdin();
  // The next line of standard output (without its line break); nothing on timeout or at its end.
  [[nodiscard]] std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // The same for the report pipe.
  [[nodiscard]] std::optional<std::string> read_report_line(std::chrono::milliseconds timeout);
  [[nodiscard]] bool stdout_closed() const noexcept { return out_.eof; }
  // What standard output held after its last line feed (read_line keeps it back until one comes).
  [[nodiscard]] std::string take_unterminated_stdout() { return std::exchange(out_.buffer, {}); }
  // Reads the piped standard output and error to their ends, then waits for the exit code.
  [[nodiscard]] Result<Finished> finish(std::chrono::milliseconds timeout);

  // The exit code (128 + signal for a signal), once the process has ended within `timeout`.
  [[nodiscard]] std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  // Whether every process of its group (the child's own children too) has ended within `timeout`.
  [[nodiscard]] bool wait_group_gone(std::chrono::milliseconds timeout);
  void send_signal(int signal) const;
  // SIGTERM (to the group when it has its own), SIGKILL after a grace period, then reaps the child.
  void terminate();

 private:
  struct Reader {
    base::UniqueFd fd;
    std::string buffer;
    bool eof = false;
  };

  ChildProcess() = default;
  [[nodiscard]] static std::optional<std::string> read_line_from(Reader& reader, std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  ProcessGroup group_ = ProcessGroup::Own;
  base::UniqueFd pidfd_;
  base::UniqueFd in_;
  Reader out_;
  Reader err_;
  Reader report_;
  std::optional<int> exit_code_;
};

}  // namespace zarvi::testing
