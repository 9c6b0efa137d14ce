// The environment a started program gets: this process's own, with some variables set or removed.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarvi::platform {

struct EnvChange {
  std::string name;
  std::optional<std::string> value;  // absent: the variable is removed
};

// `entries` ("NAME=value") without every entry named by a change, then the set ones, in the
// order of the changes. Only the whole name matches.
[[nodiscard]] std::vector<std::string> environment_with(std::span<const std::string> entries,
                                                        std::span<const EnvChange> changes);

// This process's environment as entries.
[[nodiscard]] std::vector<std::string> current_environment();

}  // namespace zarvi::platform
