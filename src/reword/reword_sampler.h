// Choosing the next token from a logits row: the marking bias, temperature, softmax, nucleus
// (top-p) selection and one uniform draw.
#pragma once

#include <cstdint>
#include <span>

#include "reword/reword_random.h"

namespace zarvi::reword {

// A temperature at or below 0.001, or one that is not a number, becomes 0.001.
[[nodiscard]] float reword_effective_temperature(float temperature);

// Raises, in place, the logits of a fixed fraction of the vocabulary chosen by a keyed hash of
// the previous token: generated text carries a statistical mark.
void reword_apply_marking_bias(std::span<float> logits, uint32_t previous_token);

// Biases `logits` (the caller's own copy) and picks the next token id. `temperature` is already
// the effective one.
[[nodiscard]] uint32_t reword_sample_token(std::span<float> logits, uint32_t previous_token, float temperature,
                                           float top_p, const UniformDraw& draw);

}  // namespace zarvi::reword
