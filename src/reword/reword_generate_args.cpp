/*
 * Reads the page's arguments one by one into a struct. The two strings must be sent; each number
 * may be left out and then takes its default.
 */
#include "reword/reword_generate_args.h"

#include <algorithm>
#include <optional>

namespace zarvi::reword {

Result<RewordGenerateArgs> read_reword_generate_args(const base::Args& args) {
  RewordGenerateArgs read;
  read.system = ZARVI_TRY(args.get<std::string>("system"));
  read.sentence = ZARVI_TRY(args.get<std::string>("sentence"));
  const std::optional<uint64_t> count = ZARVI_TRY(args.get<std::optional<uint64_t>>("count"));
  const std::optional<uint64_t> max_new_tokens = ZARVI_TRY(args.get<std::optional<uint64_t>>("maxNewTokens"));
  const std::optional<float> temperature = ZARVI_TRY(args.get<std::optional<float>>("temperature"));
  const std::optional<float> top_p = ZARVI_TRY(args.get<std::optional<float>>("topP"));
  // The default goes in before the clamp: an absent count gives 3, a sent 0 becomes 1 and 50
  // becomes 6.
  read.count = std::clamp<uint64_t>(count.value_or(3), 1, 6);
  read.max_new_tokens = std::clamp<uint64_t>(max_new_tokens.value_or(96), 8, 256);
  read.temperature = temperature.value_or(0.8f);
  read.top_p = top_p.value_or(0.9f);
  return read;
}

}  // namespace zarvi::reword
