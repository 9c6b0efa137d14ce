/*
 * Looks variables up in the process's environment and returns copies; the second lookup wraps the
 * first and falls back to the account database for HOME.
 */
#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace zarvi::platform {

EnvironmentLookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

namespace {

std::optional<std::string> account_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no fixed limit, hence the size of our own.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an account entry gives 0 with a null result, so both are checked.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  return std::string(found->pw_dir);
}

}  // namespace

EnvironmentLookup user_folders_environment() {
  return [process = process_environment()](std::string_view name) -> std::optional<std::string> {
    std::optional<std::string> value = process(name);
    // A relative HOME is treated like a missing one.
    if (name == "HOME" && (!value || !value->starts_with('/'))) return account_home();
    return value;
  };
}

}  // namespace zarvi::platform
