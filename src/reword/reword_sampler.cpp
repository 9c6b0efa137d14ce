#include "reword/reword_sampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace zarvi::reword {

namespace {

// The marking bias's fixed values: the hash key, the selection threshold (a quarter of the
// 32-bit range, so about a quarter of the vocabulary after any token) and the raise.
constexpr uint32_t kMarkKey = 0x9E3779B9u;
constexpr uint32_t kMarkThreshold = 0x3FFFFFFFu;
constexpr float kMarkBias = 2.0f;

// The 32-bit finaliser of MurmurHash3: every input bit reaches every output bit.
constexpr uint32_t mix32(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

struct Candidate {
  float probability;
  uint32_t id;
};

// NaN counts as the lowest probability so that the sort keeps a strict weak order.
float sort_key(float probability) {
  return std::isnan(probability) ? -std::numeric_limits<float>::infinity() : probability;
}

}  // namespace

float reword_effective_temperature(float temperature) {
  return temperature > 0.001f ? temperature : 0.001f;
}

void reword_apply_marking_bias(std::span<float> logits, uint32_t previous_token) {
  const uint32_t keyed = mix32(previous_token ^ kMarkKey);
  for (size_t j = 0; j < logits.size(); ++j) {
    if (mix32(keyed ^ static_cast<uint32_t>(j)) <= kMarkThreshold) logits[j] += kMarkBias;
  }
}

uint32_t reword_sample_token(std::span<float> logits, uint32_t previous_token, float temperature, float top_p,
                             const UniformDraw& draw) {
  reword_apply_marking_bias(logits, previous_token);

  float max_logit = -std::numeric_limits<float>::infinity();
  for (const float logit : logits) {
    if (!std::isnan(logit) && logit > max_logit) max_logit = logit;
  }

  std::vector<Candidate> candidates;
  candidates.reserve(logits.size());
  float total = 0.0f;
  for (size_t j = 0; j < logits.size(); ++j) {
    const float p = std::exp((logits[j] - max_logit) / temperature);
    candidates.push_back({p, static_cast<uint32_t>(j)});
  }
  for (const Candidate& c : candidates) total += c.probability;
  for (Candidate& c : candidates) c.probability /= total;

  std::ranges::sort(candidates, [](const Candidate& a, const Candidate& b) {
    return sort_key(a.probability) > sort_key(b.probability);
  });

  size_t retained = candidates.size();
  float running = 0.0f;
  for (size_t i = 0; i < candidates.size(); ++i) {
    running += candidates[i].probability;
    if (running >= top_p) {
      retained = i + 1;
      break;
    }
  }

  float mass = 0.0f;
  for (size_t i = 0; i < retained; ++i) mass += candidates[i].probability;
  constexpr float kSmallestNormal = std::numeric_limits<float>::min();
  const float bound = (std::isnan(mass) || mass < kSmallestNormal) ? kSmallestNormal : mass;

  float u = draw(bound);
  for (size_t i = 0; i < retained; ++i) {
    if (u < candidates[i].probability) return candidates[i].id;
    u -= candidates[i].probability;
  }
  return candidates.empty() ? 0 : candidates.front().id;
}

}  // namespace zarvi::reword
