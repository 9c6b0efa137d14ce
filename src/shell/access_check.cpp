/*
 * Builds the refusal text for a command, inserting its name unchanged.
 */
#include "shell/access_check.h"

namespace zarvi::shell {

std::string command_not_allowed_message(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

}  // namespace zarvi::shell
