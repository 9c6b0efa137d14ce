// The shell's access check of framework commands, fed from the application's access authority.
// Calls reach the shell only from pages of the application origin (the command token is given to
// no other origin), so every caller counts as one of the application's own pages.
#pragma once

#include <memory>

#include "context/access_authority.h"
#include "shell/access_check.h"

namespace zarvi::app {

[[nodiscard]] shell::AccessCheck authority_access_check(std::shared_ptr<const context::AccessAuthority> authority);

}  // namespace zarvi::app
