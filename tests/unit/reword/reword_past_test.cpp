// The cache a generation starts from.
#include "reword/reword_past.h"

#include <gtest/gtest.h>

namespace zarvi::reword {
namespace {

TEST(RewordEmptyPast, HoldsOnePositionOfZerosPerLayer) {
  const RewordPast past = reword_empty_past({.layer_count = 3, .kv_heads = 2, .head_size = 4});
  ASSERT_EQ(past.layers.size(), 3u);
  for (const RewordLayerPast& layer : past.layers) {
    // Two heads times one position times a head size of 4 makes 8 floats, for the key and the
    // value alike; the layer count sets just the number of entries.
    EXPECT_EQ(layer.key, std::vector<float>(8, 0.0f));
    EXPECT_EQ(layer.value, std::vector<float>(8, 0.0f));
  }
}

}  // namespace
}  // namespace zarvi::reword
