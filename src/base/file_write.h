// Writing a whole file in one call, for exports handed over by a page and for page file commands.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::base {

// Creates or truncates `path` (relative to the working folder when relative) and writes all of
// `bytes`. The error is the system's own text ("Permission denied").
[[nodiscard]] Result<void> write_whole_file(const std::string& path, std::string_view bytes, mode_t mode = 0666);

// The same for callers that word the error themselves: the step that failed and its errno (a
// failing close counts as writing, since the bytes may not have reached the file).
struct WholeFileOptions {
  // Add to the end instead of truncating. A failed append (its write or its close) is cut back to
  // where it began, unless something was added after it meanwhile. Appends to one file from
  // several threads are the caller's to take in turn.
  bool append = false;
  bool follow_links = true;   // false: a link in the last component is refused (ELOOP)
  bool wait_for_reader = true;  // false: a FIFO that no one reads fails at opening (ENXIO)
  mode_t mode = 0666;
  // An existing regular file gets `mode` too, before any byte is written.
  bool force_mode = false;
};
struct WholeFileError {
  enum class Step {
    Open,
    Write,
    Sync,  // the file is in place, but flushing its folder failed: it may not survive a power cut
  } step;
  int error;
};
[[nodiscard]] std::expected<void, WholeFileError> write_whole_file(const std::string& path, std::string_view bytes,
                                                                   const WholeFileOptions& options);

// The system's text for the error ("Permission denied"); for Step::Sync followed by what it means
// for the file.
[[nodiscard]] std::string whole_file_error_text(const WholeFileError& error);

// Writes all of `bytes` to `fd`, retrying short writes and EINTR: 0, or the errno that stopped it.
[[nodiscard]] int write_fully(int fd, std::string_view bytes) noexcept;

}  // namespace zarvi::base
