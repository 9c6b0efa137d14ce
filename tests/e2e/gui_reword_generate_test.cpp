// Rewording through the main dispatcher and the real IPC, with the tiny tokenizer and a tiny
// decoder written at test time. The decoder answers by a known rule with a margin the marking bias
// cannot overturn, so at temperature 0 every alternative is the text that rule gives. A second
// model has a tokenizer.json of the rewording model's own form (digits one by one, chat markers)
// and a decoder that answers recorded ids; the expected text was decoded by the JavaScript
// reference tokenizer (tests/peers/tokenizer_record_generation.js), not by ours.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/gui_e2e_support.h"
#include "e2e/gui_reword_page_calls.h"
#include "e2e/harness/selftest_app.h"
#include "support/scratch_folder.h"
#include "unit/reword/reword_model_folder.h"
#include "unit/reword/tiny_decoder.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using zarvi::testing::ScratchFolder;

const json kNotOnDisk = {{"rejected", "reword model not on disk - stage it first"}};

class GuiRewordGenerate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = reword::testing::tiny_decoder_unavailable(); !why.empty()) GTEST_SKIP() << why;
    app_ = SelftestApp::start(gui_display(), {.args = {}, .forward_console = false, .with_display = true,
                                              .stderr_file = home_.root() / "reword-generate.stderr"});
    ASSERT_TRUE(app_.has_value()) << app_.error();
    ASSERT_TRUE((*app_)->wait_loaded("main").has_value());
  }

  json invoke(std::string_view command, const json& args = json::object()) {
    const Result<json> settled = invoke_settled(**app_, command, args);
    EXPECT_TRUE(settled.has_value()) << settled.error();
    return settled.value_or(json());
  }

  // The six files sent by the page, the tokenizer and decoder from `made`.
  void stage_through_page(const ScratchFolder& made) {
    for (const char* name : {"config.json", "generation_config.json", "special_tokens_map.json", "tokenizer.json",
                             "tokenizer_config.json", "onnx/model_q4.onnx"}) {
      SCOPED_TRACE(name);
      const std::string content = fs::exists(made.path() / name) ? ScratchFolder::read(made.path() / name) : "{}";
      const Result<json> put = reword_page_put(**app_, name, content);
      ASSERT_TRUE(put.has_value()) << put.error();
      ASSERT_EQ(*put, json({{"raw", 0}}));
    }
  }

  TestHome home_;
  ScopedDataHome data_home_{home_.data_home()};
  const fs::path model_dir_ = home_.data_home() / "app.zarvi.Desktop/models/reword/smollm2-360m-instruct";
  Result<std::unique_ptr<SelftestApp>> app_ = fail("not started");
};

TEST_F(GuiRewordGenerate, StagesThroughThePageGeneratesTheAlternativesAndClears) {
  ScratchFolder made("reword-e2e-model");
  ASSERT_EQ(reword::testing::make_model_folder(made, {"--layers", "2"}), Result<void>{});
  const Result<std::string> expected = reword::testing::tiny_model_greedy_text(made.path(), "Reword.", "the cat", 16);
  ASSERT_TRUE(expected.has_value()) << expected.error();
  ASSERT_FALSE(expected->empty()) << "pick a sentence the decoder does not stop after at once";

  EXPECT_EQ(invoke("reword_probe"), json({{"resolved", false}}));
  EXPECT_EQ(invoke("reword_generate", {{"system", "Reword."}, {"sentence", "the cat"}}), kNotOnDisk);
  stage_through_page(made);
  EXPECT_EQ(invoke("reword_probe"), json({{"resolved", true}}));

  EXPECT_EQ(invoke("reword_generate", {{"system", "Reword."}, {"sentence", "the cat"}, {"count", 3},
                                       {"maxNewTokens", 16}, {"temperature", 0}}),
            json({{"resolved", {*expected, *expected, *expected}}}));
  // `count` is clamped to 1..6; absent, it is 3.
  for (const auto& [args, length] :
       std::vector<std::pair<json, size_t>>{{{{"count", 0}}, 1}, {{{"count", 7}}, 6}, {json::object(), 3}}) {
    json call = args;
    call["system"] = "s";
    call["sentence"] = "t";
    const json answer = invoke("reword_generate", call);
    ASSERT_TRUE(answer.contains("resolved")) << answer.dump();
    EXPECT_EQ(answer["resolved"].size(), length) << call.dump();
  }

  EXPECT_EQ(invoke("reword_clear"), json({{"resolved", nullptr}}));
  EXPECT_EQ(invoke("reword_probe"), json({{"resolved", false}}));
  EXPECT_FALSE(fs::exists(model_dir_));
  EXPECT_EQ(invoke("reword_generate", {{"system", "s"}, {"sentence", "t"}}), kNotOnDisk);

  // The model's own tokenizer form: the prompt must encode to the reference's ids (the decoder
  // answers by position, so any other length loses the answer) and the answer, digit tokens and a
  // chat marker among its ids, must decode to the reference's text.
  const std::string fixtures = ZARVI_SOURCE_DIR "/tests/fixtures/reword/tokenizer/";
  const json recorded = json::parse(ScratchFolder::read(fixtures + "chat_digits_generation.json"));
  const json tokenizer = json::parse(ScratchFolder::read(fixtures + "chat_digits.json"));
  std::string answer;
  for (const json& id : recorded["answer_ids"]) answer += (answer.empty() ? "" : ",") + std::to_string(id.get<int>());
  ScratchFolder shipped("reword-e2e-shipped-form");
  shipped.write("tokenizer.json", tokenizer.dump());
  ASSERT_TRUE(reword::testing::make_tiny_decoder(
                  shipped, {"--layers", "2", "--vocab", std::to_string(tokenizer["model"]["vocab"].size()), "--answer",
                            answer, "--answer-at", std::to_string(recorded["prompt_ids"].size() - 1)})
                  .has_value());
  stage_through_page(shipped);
  const std::string text = recorded["text"];
  EXPECT_EQ(invoke("reword_generate", {{"system", recorded["system"]}, {"sentence", recorded["sentence"]}, {"count", 2},
                                       {"maxNewTokens", 64}, {"temperature", 0}}),
            json({{"resolved", {text, text}}}));
}

TEST_F(GuiRewordGenerate, RefusesBadArgumentsBeforeLookingAtTheModel) {
  ScratchFolder made("reword-e2e-model");
  ASSERT_EQ(reword::testing::make_model_folder(made, {"--layers", "1"}), Result<void>{});
  stage_through_page(made);
  fs::remove(model_dir_ / "onnx/model_q4.onnx");
  // Refused by the argument extraction, not by the missing model file: the files come after it.
  for (const json& count : {json(-1), json(2.5)}) {
    const json refused = invoke("reword_generate", {{"system", "s"}, {"sentence", "t"}, {"count", count}});
    ASSERT_TRUE(refused.contains("rejected")) << refused.dump();
    EXPECT_TRUE(refused["rejected"].get<std::string>().starts_with("invalid args `count` for command `reword_generate`"))
        << refused.dump();
  }
  EXPECT_EQ(invoke("reword_generate", {{"system", ""}, {"sentence", ""}, {"count", 1000000}, {"temperature", 0}}),
            kNotOnDisk);
}

TEST_F(GuiRewordGenerate, PassesALoadFailureOnAndLoadsAgainOnTheNextCall) {
  ScratchFolder made("reword-e2e-model");
  ASSERT_EQ(reword::testing::make_model_folder(made, {"--layers", "1", "--variant", "values-only"}), Result<void>{});
  stage_through_page(made);
  EXPECT_EQ(invoke("reword_generate", {{"system", "s"}, {"sentence", "t"}}),
            json({{"rejected", "model has no past_key_values inputs - not a merged decoder export"}}));

  // A failed load is not remembered: the next call loads the replaced model.
  ASSERT_TRUE(reword::testing::make_tiny_decoder(made, {"--layers", "1"}).has_value());
  stage_through_page(made);
  const json answer = invoke("reword_generate", {{"system", "s"}, {"sentence", "t"}, {"count", 2}});
  ASSERT_TRUE(answer.contains("resolved")) << answer.dump();
  EXPECT_EQ(answer["resolved"].size(), 2u);
}

}  // namespace
}  // namespace zarvi::e2e
