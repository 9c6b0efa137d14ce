// Whole-file replacement for the small files the program keeps beside the user's own (window
// state, desktop entries, mimeapps.list): a reader sees the old file or the new one, never half.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace zarvi::platform {

// Whether a file being replaced keeps its permission bits (a user's file), or always gets the
// given mode (a file holding a secret, which must never stay readable by others).
enum class ExistingMode { Keep, Replace };

// Writes `bytes` to a new temporary file beside `path` (created exclusively, 0600 until its mode is
// set), flushes it to disk and renames it over `path`. A new file gets `mode`; an existing one keeps
// its bits or gets `mode`, as `existing` says. The folder must exist. Errors are the system's text.
[[nodiscard]] Result<void> replace_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                   mode_t mode, ExistingMode existing = ExistingMode::Keep);

}  // namespace zarvi::platform
