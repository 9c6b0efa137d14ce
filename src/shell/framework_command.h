// Framework commands are called as "plugin:<plugin>|<command>" (built-in modules use the same form
// under their module names); every other name is one of the program's own commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvi::shell {

struct FrameworkCommand {
  std::string_view plugin;   // the text after "plugin:" up to the first "|"
  std::string_view command;  // the text after that "|" (empty when there is none)
};

// The parts of a framework command name, or nothing for a name without the "plugin:" prefix.
[[nodiscard]] std::optional<FrameworkCommand> parse_framework_command(std::string_view name) noexcept;

// "Command {name} not found": the answer to a call that no handler or plugin takes.
[[nodiscard]] std::string command_not_found_message(std::string_view name);

}  // namespace zarvi::shell
