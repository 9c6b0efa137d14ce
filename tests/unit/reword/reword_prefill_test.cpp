// The prompt runs through the model once per call, however many alternatives are asked: every run
// of ONNX Runtime is seen (ort_run_recorder), so the runs of a call are a prefill of the whole prompt
// followed by one-token steps only.
#include <gtest/gtest.h>

#include <stdexcept>

#include "reword/reword_generate.h"
#include "support/scratch_folder.h"
#include "unit/reword/ort_run_recorder.h"
#include "unit/reword/reword_model_folder.h"
#include "unit/reword/tiny_decoder.h"

namespace zarvi::reword {
namespace {

TEST(RewordPrefill, OneCallRunsThePromptOnceForAnyNumberOfAlternatives) {
  if (const std::string why = testing::tiny_decoder_unavailable(); !why.empty()) GTEST_SKIP() << why;
  zarvi::testing::ScratchFolder folder("reword-prefill");
  ASSERT_EQ(testing::make_model_folder(folder, {"--layers", "2"}), Result<void>{});
  const auto engine = reword_engine_load(folder.path());
  ASSERT_TRUE(engine.has_value()) << engine.error();

  RewordRequest request{.system = "Reword.", .sentence = "the cat sat", .max_new_tokens = 6, .temperature = 0.0f};
  const auto prompt = (*engine)->tokenizer().encode(reword_prompt(request.system, request.sentence));
  ASSERT_TRUE(prompt.has_value()) << prompt.error();
  const size_t sampled = testing::tiny_decoder_follow(*prompt, request.max_new_tokens).size();
  ASSERT_GT(sampled, 0u) << "pick a sentence the decoder does not stop after at once";

  for (const uint64_t count : {1u, 3u, 6u}) {
    SCOPED_TRACE(count);
    request.count = count;
    testing::clear_recorded_runs();
    const auto texts = reword_generate_on(**engine, request, [](float bound) { return bound / 2; });
    ASSERT_TRUE(texts.has_value()) << texts.error();
    ASSERT_EQ(texts->size(), count);
    std::vector<int64_t> expected{static_cast<int64_t>(prompt->size())};
    expected.resize(1 + count * sampled, 1);
    EXPECT_EQ(testing::recorded_run_lengths(), expected);
  }
}

}  // namespace
}  // namespace zarvi::reword
