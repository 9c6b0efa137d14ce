/*
 * Looks at what the path names now, then either writes into it directly or replaces it atomically,
 * consulting commit on both routes.
 */
#include "automation/render/out_path.h"

#include <sys/stat.h>

#include "platform/write_until.h"

namespace zarvi::automation::render {

std::expected<void, base::WholeFileError> write_out_path(const std::string& path, std::string_view bytes,
                                                         std::chrono::steady_clock::time_point deadline,
                                                         const platform::CommitStep& commit) {
  struct stat found {};
  // stat follows links, so a link to a device counts as the device. A failed stat, as for a new
  // name, and a directory both take the atomic route.
  const bool as_it_is = ::stat(path.c_str(), &found) == 0 && !S_ISREG(found.st_mode) && !S_ISDIR(found.st_mode);
  if (as_it_is) {
    if (auto written = platform::write_in_place_until(path, bytes, deadline); !written) return written;
    // The bytes are already out here; a nonzero answer can only turn the result into a write
    // error.
    if (const int counted = commit([] { return 0; }); counted != 0) {
      return std::unexpected(base::WholeFileError{base::WholeFileError::Step::Write, counted});
    }
    return {};
  }
  platform::AtomicWriteOptions options = platform::kUserNamedFile;
  // A FIFO put there since it was looked at fails at once instead of holding the job's writer.
  options.wait_for_reader = false;
  options.commit = &commit;
  return platform::write_file_atomically(path, bytes, options);
}

}  // namespace zarvi::automation::render
