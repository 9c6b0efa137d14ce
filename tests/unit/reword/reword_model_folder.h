// A model folder for the engine and generation tests: the tiny tokenizer beside a tiny decoder,
// and the rule by which the decoder answers (tests/fixtures/reword/make_decoder.py).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "support/scratch_folder.h"

namespace zarvi::reword::testing {

// Copies the tiny tokenizer into `folder` and writes a decoder made with `decoder_arguments`.
[[nodiscard]] Result<void> make_model_folder(const zarvi::testing::ScratchFolder& folder,
                                             const std::vector<std::string>& decoder_arguments);

// The token the tiny decoder (vocabulary 32) answers after `sequence`, fed from position 0.
[[nodiscard]] uint32_t tiny_decoder_next(std::span<const uint32_t> sequence);

// The tokens the tiny decoder answers one after the other after `sequence`, up to its stop token
// (not included) or `limit` tokens: what a generation near temperature 0 samples.
[[nodiscard]] std::vector<uint32_t> tiny_decoder_follow(std::vector<uint32_t> sequence, uint64_t limit);

// The text one alternative of a generation near temperature 0 gives on the model folder's tiny
// tokenizer and tiny decoder.
[[nodiscard]] Result<std::string> tiny_model_greedy_text(const std::filesystem::path& folder, std::string_view system,
                                                         std::string_view sentence, uint64_t max_new_tokens);

}  // namespace zarvi::reword::testing
