// A forked copy of the test that runs its body with a small limit on file sizes (RLIMIT_FSIZE),
// for making a write stop part-way at a known byte: the way a full disk or a kill mid-write does,
// but without one. What the child does at the limit is chosen by how SIGXFSZ is handled.
#pragma once

#include <sys/resource.h>

#include <functional>

#include "base/result.h"
#include "support/child_process.h"

namespace zarvi::testing {

enum class AtFileSizeLimit {
  FailTheWrite,  // SIGXFSZ ignored: the write that crosses the limit fails with EFBIG
  Die,           // SIGXFSZ's default: the process is killed in the middle of that write
  Hang,          // the process waits forever inside that write, alive (and holding what it holds)
};

// Runs `body` in a forked child (ChildProcess::fork_running) whose files may not grow past `limit`
// bytes, with no core file.
[[nodiscard]] Result<ChildProcess> fork_with_file_size_limit(rlim_t limit, AtFileSizeLimit at_limit,
                                                             const std::function<int()>& body);

}  // namespace zarvi::testing
