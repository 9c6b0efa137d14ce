// The check every framework command passes before a plugin sees it. The application installs it
// (fed from its access table); without one, every framework command is refused.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/caller.h"
#include "shell/framework_command.h"

namespace zarvi::shell {

struct AccessRequest {
  std::string_view name;     // as called, e.g. "plugin:fs|read_file"
  FrameworkCommand command;  // its parts
  const Caller& caller;
};

// Success lets the call through; the error text is the page's answer.
using AccessCheck = std::function<Result<void>(const AccessRequest&)>;

// "Command {name} not allowed by ACL".
[[nodiscard]] std::string command_not_allowed_message(std::string_view name);

}  // namespace zarvi::shell
