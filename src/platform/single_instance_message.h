// The message a second launch hands to the running instance: its whole argument list (program
// path first) and the folder it was started in, so that its relative file arguments can be found.
//
// Body of one length-prefixed frame (base/frames.h), all integers 4-byte big-endian:
//   "ZSI1"  working folder: length, bytes  argument count  each argument: length, bytes
// Strings are bytes as the system gave them (not necessarily UTF-8) and hold no NUL. The working
// folder is absolute, or empty when the second launch could not tell it. Nothing may follow the
// last argument. The running instance answers one byte, kHandOverAccepted, once it has the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zarvi::platform {

struct LaunchHandOver {
  std::vector<std::string> args;
  std::string working_folder;

  friend bool operator==(const LaunchHandOver&, const LaunchHandOver&) = default;
};

// Far above what exec() lets one command line hold (the whole argument area is a few MiB at most,
// and a launch from a file manager carries paths, not contents).
inline constexpr std::uint32_t kHandOverFrameLimit = 4 * 1024 * 1024;
inline constexpr std::size_t kHandOverMaxArgs = 65536;
inline constexpr char kHandOverAccepted = '\x01';

// This process's launch: argv as given and the current folder (empty when it cannot be had).
[[nodiscard]] LaunchHandOver current_launch(int argc, const char* const* argv);

[[nodiscard]] Result<std::string> encode_hand_over(const LaunchHandOver& launch);
[[nodiscard]] Result<LaunchHandOver> decode_hand_over(std::string_view body);

}  // namespace zarvi::platform
