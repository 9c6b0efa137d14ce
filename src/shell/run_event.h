// What the event loop reports to the application's run-event handler and to every plugin.
#pragma once

namespace zarvi::shell {

enum class RunEventKind {
  Ready,  // the setup hook has run; the event loop starts
  Exit,   // the application ends with `exit_code` once the handlers return
};

struct RunEvent {
  RunEventKind kind = RunEventKind::Ready;
  int exit_code = 0;
};

}  // namespace zarvi::shell
