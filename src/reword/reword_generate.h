// Rewording one sentence: the chat prompt run through the model once, then `count` independent
// sampled continuations from that common state, each up to the stop token or the token limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "reword/reword_engine.h"
#include "reword/reword_random.h"

namespace zarvi::reword {

struct RewordRequest {
  std::filesystem::path model_folder{};
  std::string system{};
  std::string sentence{};
  uint64_t count = 3;
  uint64_t max_new_tokens = 96;
  float temperature = 0.8f;
  float top_p = 0.9f;
};

// The token that ends an alternative.
inline constexpr uint32_t kRewordStopToken = 2;

[[nodiscard]] std::string reword_prompt(std::string_view system, std::string_view sentence);

// Runs on the given engine with the given randomness; holds the engine's session lock for the
// whole call. Any failure discards the alternatives made so far.
[[nodiscard]] Result<std::vector<std::string>> reword_generate_on(RewordEngine& engine, const RewordRequest& request,
                                                                  const UniformDraw& draw);

// Blocks for the whole generation: the folder's engine from the engine cache and the calling
// thread's random generator.
[[nodiscard]] Result<std::vector<std::string>> reword_generate_blocking(const RewordRequest& request);

}  // namespace zarvi::reword
