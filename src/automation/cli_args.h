// The command-line grammar: turns the process arguments (program path excluded) into the mode of
// this run. A pure function of its arguments apart from one existence test of the first argument;
// it prints nothing and never ends the process.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "automation/launch_mode.h"

namespace zarvi::automation {

[[nodiscard]] LaunchMode cli_parse_args(std::span<const std::string> args);

// A tool reference (a bare id or a pasted link) split into the tool id (possibly empty) and the
// link query.
struct ToolLink {
  std::string tool_id;
  std::string query;
};
[[nodiscard]] ToolLink cli_parse_tool_link(std::string_view reference);

// The subcommands handed whole to the external command-line program.
[[nodiscard]] bool is_forwarded_subcommand(std::string_view arg);

}  // namespace zarvi::automation
