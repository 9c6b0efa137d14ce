// A model folder for the engine and generation tests: the tiny tokenizer beside a tiny decoder,
// and the rule by which the decoder answers (tests/fixtures/reword/make_decoder.py).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "support/scratch_folder.h"

namespace zarvi::reword::testing {

// Copies the tiny tokenizer into `folder` and writes a decoder made with `decoder_arguments`.
[[nodiscard]] Result<void> make_model_folder(const zarvi::testing::ScratchFolder& folder,
                                             const std::vector<std::string>& decoder_arguments);

// The token the tiny decoder (vocabulary 32) answers after `sequence`, fed from position 0.
[[nodiscard]] uint32_t tiny_decoder_next(std::span<const uint32_t> sequence);

}  // namespace zarvi::reword::testing
