// Generation on the tiny tokenizer and tiny decoders. The decoder answers by a known rule with a
// margin of 20, more than the marking bias can move, so a near-zero temperature follows the rule;
// an injected draw steers the sampler where a test needs another choice.
#include "reword/reword_generate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <stdexcept>
#include <thread>

#include "base/named_thread.h"
#include "reword/reword_clear.h"
#include "reword/reword_engine_cache.h"

#include "support/scratch_folder.h"
#include "unit/reword/reword_model_folder.h"
#include "unit/reword/tiny_decoder.h"
#include "support/wait_until.h"

namespace zarvi::reword {
namespace {

using zarvi::testing::ScratchFolder;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Answers the given fractions of the bound in turn (the last one repeats).
UniformDraw fractions(std::vector<float> values) {
  auto state = std::make_shared<std::pair<std::vector<float>, size_t>>(std::move(values), 0);
  return [state](float bound) {
    auto& [list, next] = *state;
    const float fraction = list[std::min(next, list.size() - 1)];
    ++next;
    return fraction * bound;
  };
}

class RewordGenerate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testing::tiny_decoder_unavailable(); !why.empty()) GTEST_SKIP() << why;
  }

  std::shared_ptr<RewordEngine> load(const std::vector<std::string>& decoder) {
    if (auto made = testing::make_model_folder(folder_, decoder); !made) throw std::runtime_error(made.error());
    auto engine = reword_engine_load(folder_.path());
    if (!engine) throw std::runtime_error(engine.error());
    return *engine;
  }

  // The prompt's ids.
  static std::vector<uint32_t> prompt_ids(const RewordEngine& engine, const RewordRequest& request) {
    return engine.tokenizer().encode(reword_prompt(request.system, request.sentence)).value();
  }

  // A sentence after which the decoder answers the stop token straight away.
  static RewordRequest request_stopping_at_once(const RewordEngine& engine) {
    RewordRequest request{.system = "Reword.", .sentence = ""};
    for (int length = 1; length < 200; ++length) {
      request.sentence.assign(static_cast<size_t>(length), 'a');
      if (testing::tiny_decoder_next(prompt_ids(engine, request)) == kRewordStopToken) return request;
    }
    throw std::runtime_error("no sentence stops at once");
  }

  ScratchFolder folder_{"reword-generate"};
};

TEST_F(RewordGenerate, NearZeroTemperatureFollowsTheModelUpToTheStopTokenOrTheLimit) {
  const auto engine = load({"--layers", "2", "--heads", "2", "--head-size", "4"});
  struct Case {
    float temperature;
    float top_p;
    uint64_t max_new_tokens;
    bool cut_at_limit = false;  // no stop token comes first: the text ends after the limit's tokens
  };
  const std::vector<Case> cases = {
      {0.0f, 0.9f, 96}, {-1.0f, 0.9f, 96},      {kNaN, 0.9f, 96},
      {0.0f, kNaN, 96}, {0.0f, 1.0f, 3, true}, {0.0f, 0.0f, 1, true},
  };
  for (const Case& c : cases) {
    const RewordRequest request{.system = "Say it again.", .sentence = "the cat sat", .count = 2,
                                .max_new_tokens = c.max_new_tokens, .temperature = c.temperature, .top_p = c.top_p};
    const std::vector<uint32_t> expected_ids =
        testing::tiny_decoder_follow(prompt_ids(*engine, request), c.max_new_tokens);
    ASSERT_LE(expected_ids.size(), c.max_new_tokens);
    if (c.cut_at_limit) {
      ASSERT_EQ(expected_ids.size(), c.max_new_tokens);
    }
    const std::string expected = engine->tokenizer().decode(expected_ids, SpecialTokens::Skip).value();
    const auto texts = reword_generate_on(*engine, request, fractions({0.999f}));
    ASSERT_TRUE(texts.has_value()) << texts.error();
    EXPECT_EQ(*texts, (std::vector<std::string>{expected, expected})) << "temperature " << c.temperature;
  }
}

TEST_F(RewordGenerate, NucleusKeepsOnlyTheTopTokenForTopPAtOrBelowZero) {
  const auto engine = load({"--layers", "1"});
  RewordRequest request{.system = "s", .sentence = "the cat", .count = 1, .max_new_tokens = 1,
                        .temperature = 1e6f};
  const std::vector<uint32_t> prompt = prompt_ids(*engine, request);
  const uint32_t top = testing::tiny_decoder_next(prompt);
  ASSERT_NE(top, kRewordStopToken) << "pick another sentence";
  const std::string top_text = engine->tokenizer().decode(std::vector<uint32_t>{top}, SpecialTokens::Skip).value();
  // At this temperature every token is nearly as likely; a draw near the bound would pick another.
  for (const float top_p : {0.0f, -1.0f}) {
    request.top_p = top_p;
    const auto texts = reword_generate_on(*engine, request, fractions({0.999f}));
    ASSERT_TRUE(texts.has_value()) << texts.error();
    EXPECT_EQ(*texts, std::vector<std::string>{top_text});
  }
  request.top_p = 2.0f;
  const auto spread = reword_generate_on(*engine, request, fractions({0.5f}));
  ASSERT_TRUE(spread.has_value()) << spread.error();
  EXPECT_NE(*spread, std::vector<std::string>{top_text});
}

TEST_F(RewordGenerate, AStopTokenFirstGivesAnEmptyAlternativeAndTheListStaysFull) {
  const auto engine = load({"--layers", "1"});
  RewordRequest request = request_stopping_at_once(*engine);
  request.count = 3;
  request.temperature = 0.0f;
  const auto texts = reword_generate_on(*engine, request, fractions({0.5f}));
  ASSERT_TRUE(texts.has_value()) << texts.error();
  EXPECT_EQ(*texts, (std::vector<std::string>{"", "", ""}));
}

TEST_F(RewordGenerate, AFailureInTheThirdAlternativeAnswersOnlyTheError) {
  // Its cache comes back with twice the heads, so the first step after the prefill fails.
  const auto engine = load({"--layers", "1", "--variant", "double-heads"});
  RewordRequest request = request_stopping_at_once(*engine);
  request.count = 3;
  request.temperature = 1e6f;
  request.top_p = 2.0f;
  // The first two alternatives take the most probable token (the stop token); the third one
  // another, which needs a step.
  const auto texts = reword_generate_on(*engine, request, fractions({0.0f, 0.0f, 0.5f}));
  ASSERT_FALSE(texts.has_value());
  EXPECT_TRUE(texts.error().starts_with("past key 0: ")) << texts.error();
  // The failure left the session lock usable.
  EXPECT_TRUE(engine->lock_session().has_value());
}

TEST_F(RewordGenerate, APoisonedSessionLockRefusesEveryLaterGeneration) {
  const auto engine = load({"--layers", "1"});
  try {
    auto session = engine->lock_session();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  const auto texts = reword_generate_on(*engine, RewordRequest{.system = "s", .sentence = "t"}, fractions({0.5f}));
  ASSERT_FALSE(texts.has_value());
  EXPECT_EQ(texts.error(), "session lock poisoned");
}

TEST_F(RewordGenerate, BlockingGenerationUsesTheFoldersCachedEngine) {
  load({"--layers", "1"});
  const RewordRequest request{.model_folder = folder_.path(), .system = "s", .sentence = "the cat", .count = 4,
                              .max_new_tokens = 5, .temperature = 0.0f};
  const auto texts = reword_generate_blocking(request);
  ASSERT_TRUE(texts.has_value()) << texts.error();
  EXPECT_EQ(texts->size(), 4u);
  const auto missing = reword_generate_blocking(RewordRequest{.model_folder = folder_.path() / "absent"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("load tokenizer: ")) << missing.error();
}

TEST_F(RewordGenerate, ClearingWhileAGenerationRunsLetsItFinishAndTheNextLookupLoadsAgain) {
  // Below the scratch folder, so that clearing removes "reword" and "models" only there.
  const std::filesystem::path model = folder_.path() / "models/reword/model";
  const ScratchFolder made("reword-generate-model");
  const auto stage = [&] {
    ASSERT_EQ(testing::make_model_folder(made, {"--layers", "1"}), Result<void>{});
    std::filesystem::create_directories(model.parent_path());
    std::filesystem::copy(made.path(), model, std::filesystem::copy_options::recursive);
  };
  ASSERT_NO_FATAL_FAILURE(stage());
  const RewordRequest request{.model_folder = model, .system = "s", .sentence = "the cat", .count = 2,
                              .max_new_tokens = 8, .temperature = 0.0f};
  const auto expected = testing::tiny_model_greedy_text(made.path(), request.system, request.sentence, 8);
  ASSERT_TRUE(expected.has_value()) << expected.error();

  const auto engine = reword_engine_get(model);
  ASSERT_TRUE(engine.has_value()) << engine.error();
  std::future<Result<std::vector<std::string>>> generated;
  {
    // Held here, the session keeps the generation waiting once it has its engine.
    auto session = (*engine)->lock_session();
    ASSERT_TRUE(session.has_value());
    auto done = std::make_shared<std::promise<Result<std::vector<std::string>>>>();
    generated = done->get_future();
    ASSERT_TRUE(base::start_named_thread("reword-test", [done, request] {
                  done->set_value(reword_generate_blocking(request));
                }).has_value());
    // This test, the cache and the generation each hold the engine.
    (void)zarvi::testing::wait_until([&] { return engine->use_count() >= 3; }, std::chrono::seconds(60),
                                     "the generation to hold the engine", std::chrono::milliseconds(1));
    ASSERT_EQ(engine->use_count(), 3);

    // What reword_clear does; it returns while the generation still waits.
    reword_engine_cache().remove(model);
    ASSERT_EQ(reword_remove_model_dir(model), Result<void>{});
    EXPECT_EQ(engine->use_count(), 2) << "the cache still holds the engine";
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "models"));
  }
  // The running generation finishes on the engine it holds, its files gone from disk.
  const auto texts = generated.get();
  ASSERT_TRUE(texts.has_value()) << texts.error();
  EXPECT_EQ(*texts, (std::vector<std::string>{*expected, *expected}));

  // The next lookup loads the folder again: nothing there, then a new engine once staged again.
  const auto gone = reword_engine_get(model);
  ASSERT_FALSE(gone.has_value());
  EXPECT_TRUE(gone.error().starts_with("load tokenizer: ")) << gone.error();
  ASSERT_NO_FATAL_FAILURE(stage());
  const auto reloaded = reword_engine_get(model);
  ASSERT_TRUE(reloaded.has_value()) << reloaded.error();
  EXPECT_NE(reloaded->get(), engine->get());
}

}  // namespace
}  // namespace zarvi::reword
