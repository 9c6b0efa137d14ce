/*
 * Clears the alive flag before the shutdown and the wake-up, so a pump roused by either finds the
 * session dead.
 */
#include "native_transport/native_session.h"

namespace zarvi::native_transport {

void native_session_kill(const NativeSession& session) {
  if (session.alive) session.alive->store(false);
  if (session.control) session.control->shutdown_both();
  if (session.inbox) session.inbox->room.notify_all();
}

}  // namespace zarvi::native_transport
