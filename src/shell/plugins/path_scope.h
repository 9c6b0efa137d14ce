// Where the file-system commands may reach. The application supplies the scope (it knows its
// configuration and the user's folders); the commands only ask it about each path argument.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zarvi::shell::plugins {

struct PathRefusal {
  enum class Kind {
    BadArgument,  // the command answers it as an error of its path argument
    Forbidden,    // answered as it is
  };
  Kind kind;
  std::string message;
};

class PathScope {
 public:
  virtual ~PathScope() = default;

  // The path a command should use for `path` as the page gave it, or why it may not.
  [[nodiscard]] virtual std::expected<std::filesystem::path, PathRefusal> resolve(std::string_view path) const = 0;
};

}  // namespace zarvi::shell::plugins
