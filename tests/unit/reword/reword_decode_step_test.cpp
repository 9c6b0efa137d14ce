// The decode step and the model half of the engine load against the real ONNX Runtime and tiny
// decoders whose answers follow a known rule (tests/fixtures/reword/make_decoder.py): the token
// after a sequence is (sum over unmasked cache positions of token + position + 1, plus 3 × the
// last position id) mod 32, with a margin of 20 over every other logit.
#include "reword/reword_decode_step.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "reword/ort/tensor.h"
#include "reword/reword_session_load.h"
#include "support/scratch_folder.h"
#include "unit/reword/tiny_decoder.h"

namespace zarvi::reword {
namespace {

using zarvi::testing::ScratchFolder;

// Greedy decoding stores this token before it stops, so it ends the expected sequences that reach
// it.
constexpr int64_t kStopToken = 2;

class RewordDecodeStep : public ::testing::Test {
 protected:
  // Without the means to build a tiny decoder the tests are skipped with the reason, not failed.
  void SetUp() override {
    if (const std::string why = testing::tiny_decoder_unavailable(); !why.empty()) GTEST_SKIP() << why;
  }

  // A model of the given arguments, loaded.
  RewordSession load(const std::vector<std::string>& arguments) {
    // This helper returns a value, so it cannot use ASSERT. A model that was not made is recorded
    // as a failure, and a load that fails throws, which ends the test before a session is used.
    const auto model = testing::make_tiny_decoder(folder_, arguments);
    EXPECT_TRUE(model.has_value()) << model.error();
    auto loaded = reword_session_load(model.value_or(""));
    if (!loaded) throw std::runtime_error(loaded.error());
    return std::move(*loaded);
  }

  // Hands the error back instead of throwing, for tests where a refused model is the expected
  // result.
  [[nodiscard]] Result<RewordSession> try_load(const std::vector<std::string>& arguments) {
    const auto model = testing::make_tiny_decoder(folder_, arguments);
    if (!model) return fail(model.error());
    return reword_session_load(*model);
  }

  // GoogleTest builds a new fixture for each test, so folders are not shared between tests; the
  // cases inside one test do share this one.
  ScratchFolder folder_{"reword-ort"};
};

// On a tie the first of the largest logits wins.
int64_t argmax(const std::vector<float>& logits) {
  return std::ranges::max_element(logits) - logits.begin();
}

// Greedy decoding as generation does it: the prompt in one run, then one token per run until the
// stop token or the limit.
Result<std::vector<int64_t>> greedy(RewordSession& model, const std::vector<int64_t>& prompt, size_t limit) {
  RewordPast past = reword_empty_past(model.shape);
  // Starts at 1, not 0: the empty past already holds one placeholder position per layer.
  int64_t past_length = 1;
  std::vector<int64_t> fed = prompt;
  std::vector<int64_t> produced;
  while (produced.size() < limit) {
    RewordStep step = ZARVI_TRY(reword_decode_step(model.session, model.shape, fed, past_length, past));
    // Must grow by what was just fed, before fed is replaced. A prompt of three tokens takes it
    // from 1 to 4, and each later run adds 1.
    past_length += static_cast<int64_t>(fed.size());
    past = std::move(step.past);
    const int64_t next = argmax(step.logits);
    produced.push_back(next);
    if (next == kStopToken) break;
    // The earlier tokens are already in the cache, so the next run gets the new one alone.
    fed = {next};
  }
  return produced;
}

TEST_F(RewordDecodeStep, GreedyDecodingFollowsTheModelsRuleUntilTheStopToken) {
  struct Case {
    std::vector<std::string> model;
    std::vector<int64_t> prompt;
    std::vector<int64_t> expected;
  };
  // The first case by the rule: 5, 7, 11 sum to 6 + 9 + 14 = 29, plus 3 * 2 is 35, mod 32 gives 3.
  // Feeding 3 adds 7, so 36 + 9 = 45 gives 13. Feeding 13 adds 18, so 54 + 12 = 66 gives 2, the
  // stop token. A cache that was lost or misaligned between runs would change the second and third
  // answers.
  const std::vector<Case> cases = {
      {{"--layers", "2"}, {5, 7, 11}, {3, 13, 2}},
      {{"--layers", "1"}, {1}, {2}},
      {{"--layers", "3", "--heads", "2", "--head-size", "3"}, {1, 2, 3, 4, 5}, {10, 29, 4, 19, 18, 17}},
      {{"--layers", "2", "--heads", "8", "--head-size", "128"}, {3, 4}, {13, 0, 7, 22, 21, 20}},
  };
  for (const Case& c : cases) {
    RewordSession model = load(c.model);
    // The limit is the expected length, so the two long sequences, which never reach the stop
    // token, end there.
    const auto produced = greedy(model, c.prompt, c.expected.size());
    ASSERT_TRUE(produced.has_value()) << produced.error();
    EXPECT_EQ(*produced, c.expected) << "model " << ::testing::PrintToString(c.model);
  }
}

TEST_F(RewordDecodeStep, PrefillAnswersTheLastRowAndExtendsEveryLayersCache) {
  RewordSession model = load({"--layers", "2", "--heads", "2", "--head-size", "3", "--vocab", "40"});
  // The arrays below are written out for 2 heads of size 3, so another shape would make their
  // comparison meaningless.
  ASSERT_EQ(model.shape.kv_heads, 2);
  ASSERT_EQ(model.shape.head_size, 3);
  const std::vector<int64_t> prompt = {4, 9};
  const auto step = reword_decode_step(model.session, model.shape, prompt, 1, reword_empty_past(model.shape));
  ASSERT_TRUE(step.has_value()) << step.error();

  // Rows: (4+0+1 + 9+1+1) + 3*0 = 16 and + 3*1 = 19; the last is answered.
  std::vector<float> expected_logits(40, 0.0f);
  // The margin over the other logits is 20 and those are 0, so the whole row can be compared
  // exactly.
  expected_logits[19] = 20.0f;
  EXPECT_EQ(step->logits, expected_logits);

  // Past length 3 = placeholder + two tokens; keys carry the ids, values the position ids.
  ASSERT_EQ(step->past.layers.size(), 2u);
  // One head holds three positions of three floats: the placeholder's zeros, then 4 and 9 repeated
  // across the head size. In the values the first token has position id 0, so it looks just like
  // the placeholder.
  const std::vector<float> head_keys = {0, 0, 0, 4, 4, 4, 9, 9, 9};
  const std::vector<float> head_values = {0, 0, 0, 0, 0, 0, 1, 1, 1};
  for (const RewordLayerPast& layer : step->past.layers) {
    std::vector<float> keys = head_keys, values = head_values;
    // The head dimension lies outside the position dimension, so the second head's 9 floats follow
    // the first's, 18 per layer.
    keys.insert(keys.end(), head_keys.begin(), head_keys.end());
    values.insert(values.end(), head_values.begin(), head_values.end());
    EXPECT_EQ(layer.key, keys);
    EXPECT_EQ(layer.value, values);
  }
}

// Sizes given to the model must come back as given; the models made without them come back with 5
// heads of size 64. A model with no key inputs is refused, as it would have no layers to cache.
TEST_F(RewordDecodeStep, LoadReadsTheCacheShapeOrRefusesTheModel) {
  struct Case {
    std::vector<std::string> model;
    Result<RewordCacheShape> expected;
  };
  const std::vector<Case> cases = {
      {{"--layers", "2"}, RewordCacheShape{2, 5, 64}},
      {{"--layers", "1"}, RewordCacheShape{1, 5, 64}},
      {{"--layers", "3", "--heads", "8", "--head-size", "128"}, RewordCacheShape{3, 8, 128}},
      {{"--layers", "2", "--variant", "values-only"},
       fail("model has no past_key_values inputs - not a merged decoder export")},
  };
  for (const Case& c : cases) {
    const auto loaded = try_load(c.model);
    const std::string what = ::testing::PrintToString(c.model);
    // Both sides must agree on success before either the error or the shape is read from them.
    ASSERT_EQ(loaded.has_value(), c.expected.has_value()) << what << (loaded ? "" : ": " + loaded.error());
    if (!loaded) {
      EXPECT_EQ(loaded.error(), c.expected.error()) << what;
      continue;
    }
    EXPECT_EQ(loaded->shape.layer_count, c.expected->layer_count) << what;
    EXPECT_EQ(loaded->shape.kv_heads, c.expected->kv_heads) << what;
    EXPECT_EQ(loaded->shape.head_size, c.expected->head_size) << what;
  }
}

// The folder is left empty, so the model path names a file that does not exist.
TEST_F(RewordDecodeStep, LoadNamesAMissingModelFile) {
  const auto loaded = reword_session_load(reword_model_file(folder_.path()));
  ASSERT_FALSE(loaded.has_value());
  EXPECT_TRUE(loaded.error().starts_with("load model: ")) << loaded.error();
  // The prefix alone would not tell the user what went wrong, so some text must follow it.
  EXPECT_GT(loaded.error().size(), std::string("load model: ").size());
}

TEST_F(RewordDecodeStep, ModelsThatBreakTheFormatAnswerErrors) {
  struct Case {
    const char* variant;
    int steps;             // the error comes from this step (prompt first)
    std::string expected;  // the whole text, or its start when it ends in ": "
  };
  // The last case in numbers: after the prompt a layer holds 1 + 4 = 5 positions, so 2 heads of
  // size 4 need 2 * 5 * 4 = 40 values, and twice the heads give 80.
  const std::vector<Case> cases = {
      {"no-logits", 1, "extract logits: "},
      {"logits-double", 1, "extract logits: "},
      {"logits-scalar", 1, "empty logits shape"},
      {"no-present-key", 1, "extract present key 0: "},
      {"no-present-value", 1, "extract present value 0: "},
      // The model's present holds twice the heads: the next step's own length check refuses it.
      {"double-heads", 2, "past key 0: expected 40 values, got 80"},
  };
  for (const Case& c : cases) {
    RewordSession model = load({"--layers", "2", "--heads", "2", "--head-size", "4", "--variant", c.variant});
    RewordPast past = reword_empty_past(model.shape);
    const std::vector<int64_t> prompt = {1, 2, 3, 4};
    auto step = reword_decode_step(model.session, model.shape, prompt, 1, past);
    if (c.steps == 2) {
      // The prompt step has to succeed here, as its past is what the second step must refuse.
      ASSERT_TRUE(step.has_value()) << c.variant << ": " << step.error();
      // The past length is 5: the placeholder and four prompt tokens. The call has returned before
      // its result replaces the step whose past it was given.
      step = reword_decode_step(model.session, model.shape, std::vector<int64_t>{5}, 5, step->past);
    }
    ASSERT_FALSE(step.has_value()) << c.variant;
    if (c.expected.ends_with(": ")) {
      EXPECT_TRUE(step.error().starts_with(c.expected)) << c.variant << ": " << step.error();
    } else {
      EXPECT_EQ(step.error(), c.expected) << c.variant;
    }
  }
}

TEST_F(RewordDecodeStep, RefusesAPastOfTheWrongLengthBeforeTheRuntimeSeesIt) {
  RewordSession model = load({"--layers", "2", "--heads", "2", "--head-size", "3"});
  const std::vector<int64_t> one = {7};
  struct Case {
    const char* what;
    int layer;
    bool key;
    size_t values;
    const char* expected;
  };
  // An empty past has one position, so each array should hold 2 heads * 1 * 3 = 6 values. Each
  // case spoils one array, and the error must name its kind and its layer.
  const std::vector<Case> cases = {
      // The runtime itself would accept the longer buffer and read only its start.
      {"a longer key", 0, true, 12, "past key 0: expected 6 values, got 12"},
      {"a shorter key", 1, true, 3, "past key 1: expected 6 values, got 3"},
      {"a longer value", 1, false, 7, "past value 1: expected 6 values, got 7"},
  };
  for (const Case& c : cases) {
    RewordPast past = reword_empty_past(model.shape);
    // A reference, so the assign below changes the past itself and not a copy.
    RewordPastArray& array = c.key ? past.layers[c.layer].key : past.layers[c.layer].value;
    array.assign(c.values, 0.0f);
    // Copied after the array is spoilt, so the last check compares the key with what was passed
    // in.
    const RewordPast before = past;
    const auto step = reword_decode_step(model.session, model.shape, one, 1, past);
    ASSERT_FALSE(step.has_value()) << c.what;
    EXPECT_EQ(step.error(), c.expected) << c.what;
    EXPECT_EQ(past.layers[c.layer].key, before.layers[c.layer].key) << c.what;
  }
}

TEST(OrtTensor, RefusesDataThatDoesNotFillTheShapeExactly) {
  struct Case {
    std::vector<int64_t> shape;
    size_t values;
    Result<void> expected;
  };
  // A zero dimension is a valid shape that takes no data, while a negative one is refused as a
  // shape, before any talk of counts. An empty expected result means success.
  const std::vector<Case> cases = {
      {{1, 2, 3}, 6, {}},
      {{1, 0, 3}, 0, {}},
      {{1, 2, 3}, 7, fail("expected 6 values, got 7")},
      {{1, 2, 3}, 5, fail("expected 6 values, got 5")},
      {{1, -1}, 1, fail("invalid shape [1, -1]")},
  };
  for (const Case& c : cases) {
    const auto tensor = ort::Tensor::of_float(std::vector<float>(c.values, 1.0f), c.shape);
    ASSERT_EQ(tensor.has_value(), c.expected.has_value()) << ::testing::PrintToString(c.shape) << " " << c.values;
    if (!tensor) {
      EXPECT_EQ(tensor.error(), c.expected.error());
    }
  }
}

}  // namespace
}  // namespace zarvi::reword
