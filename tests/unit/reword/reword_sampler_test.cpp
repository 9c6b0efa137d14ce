// The sampler on hand-made logits rows, with the draw steered by the test.
#include "reword/reword_sampler.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarvi::reword {
namespace {

TEST(RewordSampler, EffectiveTemperatureHasAFloor) {
  EXPECT_EQ(reword_effective_temperature(0.8f), 0.8f);
  EXPECT_EQ(reword_effective_temperature(0.001f), 0.001f);
  EXPECT_EQ(reword_effective_temperature(0.0f), 0.001f);
  EXPECT_EQ(reword_effective_temperature(-3.0f), 0.001f);
  EXPECT_EQ(reword_effective_temperature(std::numeric_limits<float>::quiet_NaN()), 0.001f);
}

TEST(RewordSampler, MarkingBiasRaisesAFixedQuarterKeyedByThePreviousToken) {
  const auto raised = [](uint32_t previous) {
    std::vector<float> logits(20000, 0.0f);
    reword_apply_marking_bias(logits, previous);
    std::vector<size_t> indices;
    for (size_t j = 0; j < logits.size(); ++j) {
      EXPECT_TRUE(logits[j] == 0.0f || logits[j] == 2.0f);
      if (logits[j] != 0.0f) indices.push_back(j);
    }
    return indices;
  };
  const auto after_seven = raised(7);
  EXPECT_EQ(raised(7), after_seven);
  EXPECT_NE(raised(8), after_seven);
  EXPECT_GT(after_seven.size(), 4500u);
  EXPECT_LT(after_seven.size(), 5500u);
}

TEST(RewordSampler, ChoosesByNucleusAndDraw) {
  struct Case {
    std::vector<float> logits;
    float temperature;
    float top_p;
    float draw_fraction;  // of the bound
    uint32_t expected;
  };
  // Logits 30 apart: the marking bias (2) cannot reorder them.
  const std::vector<Case> cases = {
      {{0, 60, 30, -30}, 1.0f, 0.9f, 0.999f, 1},       // the top token carries all the mass
      {{0, 60, 30, -30}, 1000.0f, 2.0f, 0.0f, 1},      // a draw of 0 takes the most probable
      {{0, 60, 30, -30}, 1000.0f, 2.0f, 0.999f, 3},    // near the bound: the least probable
      {{0, 60, 30, -30}, 1000.0f, 0.0f, 0.999f, 1},    // topP 0: the top token only
      {{0, 60, 30, -30}, 1000.0f, 0.5f, 0.999f, 2},    // two tokens reach half the mass
      {{0, 60, 30, -30}, 1000.0f, std::numeric_limits<float>::quiet_NaN(), 0.999f, 3},  // NaN keeps all
      // With the bias (index 2 raised), the sorted probabilities add up to 0.99999988 in 32 bits:
      // topP 1 is never reached, so all are kept and a draw near the bound takes the least probable.
      {{6, 4, 3}, 1.0f, 1.0f, 0.999f, 1},
      {{6, 4, 3}, 1.0f, 0.9f, 0.999f, 2},   // while 0.9 keeps the first two only
  };
  for (const Case& c : cases) {
    std::vector<float> logits = c.logits;
    const uint32_t chosen =
        reword_sample_token(logits, 0, c.temperature, c.top_p, [&](float bound) { return c.draw_fraction * bound; });
    EXPECT_EQ(chosen, c.expected) << "temperature " << c.temperature << " topP " << c.top_p << " draw "
                                  << c.draw_fraction;
  }
}

}  // namespace
}  // namespace zarvi::reword
