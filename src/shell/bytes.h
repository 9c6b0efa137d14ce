// Raw bytes as the shell carries them: request bodies of page commands and raw answers.
#pragma once

#include <cstdint>
#include <vector>

namespace zarvi::shell {

using Bytes = std::vector<std::uint8_t>;

}  // namespace zarvi::shell
