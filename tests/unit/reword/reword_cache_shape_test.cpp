// The cache shape read from a model's declared inputs: which inputs count and which dimensions win.
#include "reword/reword_cache_shape.h"

#include <gtest/gtest.h>

namespace zarvi::reword {
namespace {

struct Case {
  const char* what;
  std::vector<ort::InputInfo> inputs;
  RewordCacheShape expected;
};

ort::InputInfo tensor(std::string name, std::vector<int64_t> dims) { return {.name = std::move(name), .tensor_shape = std::move(dims)}; }

// The numbers are layers, heads and head size. Each key input adds a layer; heads come from
// dimension 1 and head size from dimension 3, but only from positive values of a rank 4 shape.
// Otherwise the defaults 5 and 64 stay.
TEST(RewordCacheShape, CountsKeyInputsAndTakesPositiveHeadDimensions) {
  // Each dimension is overwritten on its own: after {1, 8, -1, 128}, the key {1, 2, -1, -1}
  // changes the heads to 2 and leaves the head size at 128. In the last case only
  // "past_key_values.key" counts, as a layer number is not required.
  const std::vector<Case> cases = {
      {"no inputs", {}, {0, 5, 64}},
      {"values only", {tensor("past_key_values.0.value", {1, 8, -1, 128})}, {0, 5, 64}},
      {"symbolic dimensions keep the defaults",
       {tensor("input_ids", {1, -1}), tensor("past_key_values.0.key", {1, -1, -1, -1}),
        tensor("past_key_values.0.value", {1, -1, -1, -1}), tensor("past_key_values.1.key", {1, -1, -1, -1})},
       {2, 5, 64}},
      {"fixed dimensions", {tensor("past_key_values.0.key", {1, 8, -1, 128})}, {1, 8, 128}},
      {"the later input overwrites",
       {tensor("past_key_values.0.key", {1, 8, -1, 128}), tensor("past_key_values.1.key", {1, 2, -1, -1})},
       {2, 2, 128}},
      {"zero is not a size", {tensor("past_key_values.0.key", {1, 0, -1, 0})}, {1, 5, 64}},
      {"other ranks count but give no size", {tensor("past_key_values.0.key", {1, 8, 128})}, {1, 5, 64}},
      {"a non-tensor input counts", {{.name = "past_key_values.0.key", .tensor_shape = std::nullopt}}, {1, 5, 64}},
      {"only names with the prefix and the suffix count",
       {tensor("past_key_values.key", {1, 8, -1, 128}), tensor("past_key_values.0.keys", {1, 8, -1, 128}),
        tensor("present.0.key", {1, 8, -1, 128})},
       {1, 8, 128}},
  };
  // The fields are compared one by one, so a failure names the field as well as the case.
  for (const Case& c : cases) {
    const RewordCacheShape shape = reword_cache_shape(c.inputs);
    EXPECT_EQ(shape.layer_count, c.expected.layer_count) << c.what;
    EXPECT_EQ(shape.kv_heads, c.expected.kv_heads) << c.what;
    EXPECT_EQ(shape.head_size, c.expected.head_size) << c.what;
  }
}

}  // namespace
}  // namespace zarvi::reword
