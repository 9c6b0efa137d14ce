// How a render job's export reaches its out path. The job's time limit bounds the write: a FIFO
// or a device is written as it is, waiting for a reader or for room no longer than the limit,
// and a regular file is replaced by a rename that the caller can still refuse at the last moment.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "base/file_write.h"

namespace zarvi::automation::render {

// Runs the step that makes the export count (the rename of a new file; nothing for a file
// written as it is) and gives its result, 0 or an errno; or declines it with ECANCELED.
using ExportCommit = std::function<int(const std::function<int()>& put_in_place)>;

// Writes `bytes` to `path` as a job's export: a regular file (through a link, the file it names)
// or a new name is replaced whole, so that a failed or refused write keeps the earlier file; a
// FIFO, device or socket is written as it is, and gives up with ETIMEDOUT at `deadline`. The
// write counts only once `commit` has run its step.
[[nodiscard]] std::expected<void, base::WholeFileError> write_out_path(const std::string& path, std::string_view bytes,
                                                                       std::chrono::steady_clock::time_point deadline,
                                                                       const ExportCommit& commit);

}  // namespace zarvi::automation::render
