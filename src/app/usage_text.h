// The command-line usage text that help prints and every usage error follows.
#pragma once

#include <string>
#include <string_view>

namespace zarvi::app {

// The example site of the usage examples.
inline constexpr std::string_view kExampleSite = "https://example.com";

// 29 lines, each ending with a line feed. Descriptions start in fixed columns (counted in
// characters, not bytes): 40 in the usage lines, 24 in the options, 32 in the environment lines.
[[nodiscard]] std::string usage_text();

}  // namespace zarvi::app
