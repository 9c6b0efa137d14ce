// Finds a program by name in the folders of a PATH value, as a shell would, except that relative
// entries (the working folder for a shell) are never searched.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zarvi::platform {

// Whether `path` is a regular file this process may execute.
[[nodiscard]] bool is_executable_file(const std::filesystem::path& path);

// The first executable regular file named `name` in `path_variable`'s absolute folders.
[[nodiscard]] std::optional<std::filesystem::path> find_on_path(std::string_view name, std::string_view path_variable);

// The same with this process's PATH (nothing when it is not set).
[[nodiscard]] std::optional<std::filesystem::path> find_program(std::string_view name);

}  // namespace zarvi::platform
