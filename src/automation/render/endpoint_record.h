// The process-wide, set-once record of the discovery file this process wrote, so that the exit
// cleanups (process_exit.h) can take it away again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zarvi::automation::render {

// Records the file and the token written into it. Only the first call counts.
void record_endpoint_file(std::filesystem::path path, std::string token);

// The recorded path, or nothing before the file was written.
[[nodiscard]] std::optional<std::filesystem::path> endpoint_recorded_path();

// Removes the recorded file while it still names this process (its pid and token); otherwise,
// and on any error, does nothing and reports nothing.
void remove_endpoint_file();

}  // namespace zarvi::automation::render
