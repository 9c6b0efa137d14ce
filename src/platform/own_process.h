// What this process knows of itself through the kernel: its executable, its argument list, and
// starting its own executable again in its place (a restart).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace zarvi::platform {

// The path of the running executable; the error is the system's text.
[[nodiscard]] Result<std::filesystem::path> own_executable_path();

// The kernel's copy of argv, the program path first; empty when it cannot be read.
[[nodiscard]] std::vector<std::string> own_command_line();

// Replaces this process with a fresh start of its own executable and `args` (argv[0] first). It
// returns only when that fails, with the system's text. The same file runs again even when its
// path was replaced meanwhile.
[[nodiscard]] Result<void> exec_own_executable(std::span<const std::string> args);

}  // namespace zarvi::platform
