// The forward to the external command-line program.
#include "automation/forward.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/export_tools.h"

extern char** environ;

namespace zarvi::automation {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void finish(std::string_view message, int code) {
  if (!message.empty()) std::fwrite(message.data(), 1, message.size(), stderr);
  std::fflush(nullptr);
  std::exit(code);
}

Result<fs::path> own_executable() {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(ec.message());
  return path;
}

std::vector<std::string> process_environment_entries() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

std::vector<char*> c_strings(std::span<const std::string> texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::vector<std::string> environment_with(std::span<const std::string> environment,
                                          std::span<const std::pair<std::string, std::string>> overrides) {
  std::vector<std::string> result;
  for (const std::string& entry : environment) {
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [override_name, value] : overrides) replaced = replaced || name == override_name;
    if (!replaced) result.push_back(entry);
  }
  for (const auto& [name, value] : overrides) result.push_back(name + "=" + value);
  return result;
}

int exit_code_of_wait_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

Result<int> run_and_wait(const fs::path& program, std::span<const std::string> args,
                         std::span<const std::string> environment) {
  std::vector<char*> argv = c_strings(args);
  std::vector<char*> envp = c_strings(environment);

  // As system(3) does: while the program runs, Ctrl-C and Ctrl-\ are its to handle, so that this
  // process still ends with the program's own exit code; the program gets the dispositions this
  // process had.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  sigset_t defaults;
  sigemptyset(&defaults);
  if (old_int.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
  if (old_quit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t child = -1;
  // Argument vector only: nothing here goes through a shell.
  const int error = ::posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  int status = 0;
  int wait_error = 0;
  if (error == 0) {
    while (::waitpid(child, &status, 0) < 0) {
      if (errno != EINTR) {
        wait_error = errno;
        break;
      }
    }
  }
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  if (error != 0) return fail(std::strerror(error));
  if (wait_error != 0) return fail(std::string("waiting for it failed: ") + std::strerror(wait_error));
  return exit_code_of_wait_status(status);
}

void cli_forward_to_sidecar(const context::Context& context, std::span<const std::string> args) {
  const Result<fs::path> executable = own_executable();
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

  std::vector<std::pair<std::string, std::string>> overrides;
  if (fs::is_regular_file(folder / "cli-lib" / "dist" / "cli.js", ec)) {
    overrides.emplace_back("ZARVI_SIDECAR_HOME", (folder / "cli-lib").string());
  }
  // A ZARVI_ROOT that is present, even empty, is the caller's choice and passes through.
  if (std::getenv("ZARVI_ROOT") == nullptr) {
    if (const std::optional<fs::path> root = app::export_bundled_tools(context)) {
      overrides.emplace_back("ZARVI_ROOT", root->string());
    }
  }
  overrides.emplace_back("ZARVI_DESKTOP_BIN", executable->string());

  std::fflush(nullptr);
  const Result<int> code = run_and_wait(program, argv, environment_with(process_environment_entries(), overrides));
  if (!code) finish("zarvi: could not start the bundled CLI at " + program.string() + ": " + code.error() + "\n", 1);
  finish("", *code);
}

}  // namespace zarvi::automation
