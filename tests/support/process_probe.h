// Looking at processes a test did not start itself (a browser and its helpers, a webview's web
// processes): the command line a process runs with, a program's children by name, and whether
// every process of a group has gone.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace zarvi::testing {

// /proc/<pid>/cmdline as it is: the arguments with a NUL after each (empty once the process is gone).
[[nodiscard]] std::string command_line_of(pid_t pid);

// The running children of `parent` whose program name is `name` as /proc/<pid>/comm gives it
// (cut to 15 bytes: "WebKitWebProces"), zombies left out.
[[nodiscard]] std::vector<pid_t> children_named(pid_t parent, std::string_view name);

// No process of the group is left, zombies included.
[[nodiscard]] bool process_group_gone(pid_t pgid);

// Waits until process_group_gone(pgid); false when `timeout` passes first. Zombies of helpers that
// were handed to init are reaped in its own time, hence the wait.
[[nodiscard]] bool wait_for_process_group_gone(pid_t pgid, std::chrono::milliseconds timeout);

}  // namespace zarvi::testing
