/*
 * Starts a dbus-daemon as a child and takes the address it prints as the sign that it is up; the
 * returned object holds both.
 */
#include "support/private_session_bus.h"

#include <chrono>

namespace zarvi::testing {

Result<PrivateSessionBus> PrivateSessionBus::start() {
  ChildSpec spec;
  // --nofork keeps the daemon in the very process spawned here, and --print-address=1 sends the
  // address to its standard output.
  spec.argv = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"};
  spec.err = Stdio::inherit();
  ChildProcess daemon = ZARVI_TRY(ChildProcess::spawn(spec));
  std::optional<std::string> address = daemon.read_line(std::chrono::seconds(10));
  if (!address || address->empty()) return base::fail("dbus-daemon printed no address");
  return PrivateSessionBus(std::move(daemon), std::move(*address));
}

}  // namespace zarvi::testing
