/*
 * Reads this process's executable path and arguments from /proc/self, and replaces the process
 * through the same executable link. The list that own_command_line returns has the form that
 * exec_own_executable takes, program path first.
 */
#include "platform/own_process.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zarvi::platform {

namespace {

constexpr const char* kOwnExecutable = "/proc/self/exe";

}  // namespace

Result<std::filesystem::path> own_executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink(kOwnExecutable, error);
  if (error) return fail(error.message());
  return path;
}

std::vector<std::string> own_command_line() {
  // NUL-terminated arguments, one after the other.
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    // The bytes a, NUL, NUL, b, NUL give "a", "" and "b": an empty argument is kept, and the final
    // NUL adds none.
    const std::size_t end = all.find('\0', start);
    const std::size_t stop = end == std::string::npos ? all.size() : end;
    args.emplace_back(all, start, stop - start);
    start = stop + 1;
  }
  return args;
}

Result<void> exec_own_executable(std::span<const std::string> args) {
  if (args.empty()) return fail("no arguments to start with");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // The pointers borrow the strings in `args`, which must stay unchanged until the call; execv
  // takes char* but does not write to the texts.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(kOwnExecutable, argv.data());
  return fail(std::strerror(errno));
}

}  // namespace zarvi::platform
