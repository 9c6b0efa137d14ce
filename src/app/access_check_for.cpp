/*
 * Wraps the context's access_authority as the check the shell consults for commands.
 */
#include "app/access_check_for.h"

#include "app/authority_access_check.h"

namespace zarvi::app {

shell::AccessCheck access_check_for(const context::Context& context) {
  return authority_access_check(context.access_authority);
}

}  // namespace zarvi::app
