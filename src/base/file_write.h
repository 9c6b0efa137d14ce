// Writing a whole file in one call, for exports handed over by a page.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::base {

// Creates or truncates `path` (relative to the working folder when relative) and writes all of
// `bytes`. The error is the system's own text ("Permission denied").
[[nodiscard]] Result<void> write_whole_file(const std::string& path, std::string_view bytes, mode_t mode = 0666);

}  // namespace zarvi::base
