// How a render job's export reaches its out path. The job's time limit bounds the write: a FIFO
// or a device is written as it is, waiting for a reader or for room no longer than the limit,
// and a regular file is replaced by a rename that the caller can still refuse at the last moment.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "base/file_write.h"
#include "platform/atomic_file.h"

namespace zarvi::automation::render {

// Writes `bytes` to `path` as a job's export: a regular file (through a link, the file it names)
// or a new name is replaced whole, so that a failed or refused write keeps the earlier file; a
// FIFO, device or socket is written as it is, and gives up with ETIMEDOUT at `deadline`. The
// write counts only once `commit` has run its step: the rename of a new file, or (for a file
// written as it is, once all of it is out) a step that does nothing.
[[nodiscard]] std::expected<void, base::WholeFileError> write_out_path(const std::string& path, std::string_view bytes,
                                                                       std::chrono::steady_clock::time_point deadline,
                                                                       const platform::CommitStep& commit);

}  // namespace zarvi::automation::render
