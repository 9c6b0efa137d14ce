// Writing a FIFO or a device as it is, for no longer than a deadline. Opening a FIFO for writing
// waits for a reader, and a write to a FIFO or a device waits for room: a writer that must not be
// held past a time limit (a render job's export) opens and writes without waiting, and looks again
// while it would have waited.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string_view>

#include "base/file_write.h"

namespace zarvi::platform {

// How often a FIFO that no one reads is tried again.
inline constexpr std::chrono::milliseconds kReaderLook{20};

// Opens `path` as an in-place write does (created or truncated, links followed) and writes all of
// `bytes`. A FIFO without a reader is opened again every kReaderLook; a write that has no room
// waits for it. Once `deadline` has passed either gives up with ETIMEDOUT (a write after part of
// the bytes may have gone out). time_point::max() waits as long as it takes.
[[nodiscard]] std::expected<void, base::WholeFileError> write_in_place_until(
    const std::filesystem::path& path, std::string_view bytes, std::chrono::steady_clock::time_point deadline);

}  // namespace zarvi::platform
