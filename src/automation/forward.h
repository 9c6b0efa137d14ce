// The forward to the external command-line program: the subcommands this executable does not
// implement run in "zarvi-cli" beside it, with the same arguments, the inherited standard streams
// and a few environment variables (above all ZARVI_ROOT, a folder with the embedded tools), and
// this process ends with that program's exit code.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/context.h"
#include "platform/child_environment.h"

namespace zarvi::automation {

inline constexpr std::string_view kSidecarName = "zarvi-cli";

// Runs `program` with `args` (argv[0] is the program's path), inherited standard streams and
// this process's environment with `environment` applied; gives its exit code (128 + signal for a
// signal death) once it ended, or the reason it could not be started. Interrupts from the
// terminal are the program's to handle meanwhile.
[[nodiscard]] Result<int> run_and_wait(const std::filesystem::path& program, std::span<const std::string> args,
                                       std::span<const platform::EnvChange> environment);

// Never returns: every road ends the process (see the header comment for the exit codes: 1 when
// this executable's path is unknown or the program cannot start, 3 when it is missing, else the
// program's own code).
[[noreturn]] void cli_forward_to_sidecar(const context::Context& context, std::span<const std::string> args);

}  // namespace zarvi::automation
