/*
 * Tries the absolute folders of a colon-separated list from left to right and returns the first
 * candidate that is an executable regular file.
 */
#include "platform/program_search.h"

#include <unistd.h>

#include <system_error>

#include "platform/environment.h"

namespace zarvi::platform {

bool is_executable_file(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code overload turns a missing file into false instead of an exception. The file type
  // matters because access() also grants X_OK on folders that may be entered.
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> find_on_path(std::string_view name, std::string_view path_variable) {
  std::string_view rest = path_variable;
  while (true) {
    const std::size_t colon = rest.find(':');
    // Without a further colon, substr(0, npos) takes the whole rest, so the last folder is still
    // tried before the loop gives up.
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty() && folder.front() == '/') {
      std::filesystem::path candidate = std::filesystem::path(folder) / name;
      if (is_executable_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::optional<std::filesystem::path> find_program(std::string_view name) {
  const std::optional<std::string> path_variable = process_environment()("PATH");
  if (!path_variable) return std::nullopt;
  return find_on_path(name, *path_variable);
}

}  // namespace zarvi::platform
