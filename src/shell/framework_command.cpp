/*
 * Splits framework command names and words the answer for unknown ones.
 */
#include "shell/framework_command.h"

namespace zarvi::shell {

// The parts are views into `name`, which must outlive them. Only the first bar splits:
// "plugin:a|b|c" gives "a" and "b|c".
std::optional<FrameworkCommand> parse_framework_command(std::string_view name) noexcept {
  constexpr std::string_view kPrefix = "plugin:";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  const std::string_view rest = name.substr(kPrefix.size());
  const std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return FrameworkCommand{.plugin = rest, .command = {}};
  return FrameworkCommand{.plugin = rest.substr(0, bar), .command = rest.substr(bar + 1)};
}

std::string command_not_found_message(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace zarvi::shell
