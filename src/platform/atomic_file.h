// Whole-file replacement for the small files the program keeps beside the user's own (window
// state, desktop entries, mimeapps.list): a reader sees the old file or the new one, never half.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace zarvi::platform {

// Writes `bytes` to a new temporary file beside `path`, flushes it to disk and renames it over
// `path`. An existing file keeps its permission bits; a new one gets `new_file_mode`. The folder
// must exist. Errors are the system's text.
[[nodiscard]] Result<void> replace_file_atomically(const std::filesystem::path& path,
                                                   std::string_view bytes, mode_t new_file_mode);

}  // namespace zarvi::platform
