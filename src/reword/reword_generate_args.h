// The arguments of the page command reword_generate, read in the page's order and brought into
// the ranges generation takes.
#pragma once

#include <cstdint>
#include <string>

#include "base/json_args.h"
#include "base/result.h"

namespace zarvi::reword {

struct RewordGenerateArgs {
  std::string system{};
  std::string sentence{};
  uint64_t count = 3;            // 1 to 6
  uint64_t max_new_tokens = 96;  // 8 to 256
  float temperature = 0.8f;      // as sent
  float top_p = 0.9f;            // as sent
};

// The first missing or mistyped argument, in the order system, sentence, count, maxNewTokens,
// temperature, topP, answers the argument reader's error.
[[nodiscard]] Result<RewordGenerateArgs> read_reword_generate_args(const base::Args& args);

}  // namespace zarvi::reword
