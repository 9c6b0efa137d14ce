// The forward to the external command-line program.
#include "automation/forward.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "context/export_tools.h"
#include "platform/own_process.h"
#include "platform/process.h"

namespace zarvi::automation {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void finish(std::string_view message, int code) {
  if (!message.empty()) std::fwrite(message.data(), 1, message.size(), stderr);
  std::fflush(nullptr);
  std::exit(code);
}

}  // namespace

Result<int> run_and_wait(const fs::path& program, std::span<const std::string> args,
                         std::span<const platform::EnvChange> environment) {
  // As system(3) does: while the program runs, Ctrl-C and Ctrl-\ are its to handle (it stays in
  // our group, so the terminal's signals reach it), so that this process still ends with the
  // program's own exit code; the program gets the dispositions this process had.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  platform::ProcessSpec spec{
      .program = program,
      .argv = {args.begin(), args.end()},
      .environment = {environment.begin(), environment.end()},
      .descriptors = {},
      .group = platform::ProcessGroup::Inherit,
      .default_signals = {},
  };
  if (old_int.sa_handler != SIG_IGN) spec.default_signals.push_back(SIGINT);
  if (old_quit.sa_handler != SIG_IGN) spec.default_signals.push_back(SIGQUIT);

  Result<int> code = [&]() -> Result<int> {
    platform::Process child = ZARVI_TRY(platform::Process::start(spec));
    return child.wait();
  }();
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  return code;
}

void cli_forward_to_sidecar(const context::Context& context, std::span<const std::string> args) {
  const Result<fs::path> executable = platform::own_executable_path();
  if (!executable) finish("zarvi: could not find this executable: " + executable.error() + "\n", 1);

  const fs::path folder = executable->has_parent_path() ? executable->parent_path() : fs::path(".");
  const fs::path program = folder / kSidecarName;
  std::error_code ec;
  if (!fs::is_regular_file(program, ec)) {
    finish("zarvi: this build carries no bundled CLI (" + program.string() +
               " is missing). Install the app from a release build, or run the same command from a Zarvi "
               "checkout with `npm run cli`.\n",
           3);
  }

  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());

  std::vector<platform::EnvChange> overrides;
  if (fs::is_regular_file(folder / "cli-lib" / "dist" / "cli.js", ec)) {
    overrides.push_back({.name = "ZARVI_SIDECAR_HOME", .value = (folder / "cli-lib").string()});
  }
  // A ZARVI_ROOT that is present, even empty, is the caller's choice and passes through.
  if (std::getenv("ZARVI_ROOT") == nullptr) {
    if (const std::optional<fs::path> root = context::export_bundled_tools(context)) {
      overrides.push_back({.name = "ZARVI_ROOT", .value = root->string()});
    }
  }
  overrides.push_back({.name = "ZARVI_DESKTOP_BIN", .value = executable->string()});

  std::fflush(nullptr);
  const Result<int> code = run_and_wait(program, argv, overrides);
  if (!code) finish("zarvi: could not start the bundled CLI at " + program.string() + ": " + code.error() + "\n", 1);
  finish("", *code);
}

}  // namespace zarvi::automation
