// Loading an engine from a model folder (tiny tokenizer, tiny decoder) and sharing it through the
// process's engine cache.
#include "reword/reword_engine.h"

#include <gtest/gtest.h>

#include <future>

#include "reword/reword_engine_cache.h"
#include "support/planted_fifo.h"
#include "support/scratch_folder.h"
#include "unit/reword/reword_model_folder.h"
#include "unit/reword/tiny_decoder.h"

namespace zarvi::reword {
namespace {

using zarvi::testing::ScratchFolder;

class RewordEngineLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testing::tiny_decoder_unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  ScratchFolder folder_{"reword-engine"};
};

// The sizes differ from the defaults of 5 heads and 64, so a shape that was not read from the
// model fails here.
TEST_F(RewordEngineLoad, ReadsTheTokenizerAndTheCacheShape) {
  ASSERT_EQ(testing::make_model_folder(folder_, {"--layers", "3", "--heads", "2", "--head-size", "3"}),
            Result<void>{});
  const auto engine = reword_engine_load(folder_.path());
  ASSERT_TRUE(engine.has_value()) << engine.error();
  EXPECT_EQ((*engine)->shape().layer_count, 3u);
  EXPECT_EQ((*engine)->shape().kv_heads, 2);
  EXPECT_EQ((*engine)->shape().head_size, 3);
  EXPECT_EQ((*engine)->tokenizer().token_to_id("<|im_end|>"), 2u);
  EXPECT_TRUE((*engine)->lock_session().has_value());
}

// The tokenizer is loaded before the model: with both missing, the error speaks of the tokenizer.
TEST_F(RewordEngineLoad, ReportsTheFirstMissingPiece) {
  enum class Tokenizer { Present, Absent };
  struct Case {
    Tokenizer tokenizer;
    std::vector<std::string> decoder;  // empty: no model file
    std::string expected_prefix;
  };
  const std::vector<Case> cases = {
      {Tokenizer::Absent, {}, "load tokenizer: "},
      {Tokenizer::Absent, {"--layers", "1"}, "load tokenizer: "},
      {Tokenizer::Present, {}, "load model: "},
      {Tokenizer::Present, {"--variant", "values-only"},
       "model has no past_key_values inputs - not a merged decoder export"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder("reword-engine-case");
    if (!c.decoder.empty()) {
      ASSERT_EQ(testing::make_model_folder(folder, c.decoder), Result<void>{});
    }
    // A folder with a tokenizer and no model is made whole first, then loses its model file.
    if (c.decoder.empty() && c.tokenizer == Tokenizer::Present) {
      ASSERT_EQ(testing::make_model_folder(folder, {"--layers", "1"}), Result<void>{});
      std::filesystem::remove(folder.path() / "onnx" / "model_q4.onnx");
    }
    // Removing a file that is not there is no error, so this also suits the case whose folder was
    // never filled.
    if (c.tokenizer == Tokenizer::Absent) std::filesystem::remove(folder.path() / "tokenizer.json");
    const auto engine = reword_engine_load(folder.path());
    ASSERT_FALSE(engine.has_value());
    EXPECT_TRUE(engine.error().starts_with(c.expected_prefix)) << engine.error();
  }
}

// A FIFO in place of either file is refused at once: the load never waits for a writer.
TEST_F(RewordEngineLoad, AFifoInPlaceOfAModelFileIsRefusedWithoutWaiting) {
  struct Case {
    const char* name;
    const char* prefix;
  };
  for (const Case& c : {Case{"tokenizer.json", "load tokenizer: "}, Case{"onnx/model_q4.onnx", "load model: "}}) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder("reword-engine-fifo");
    ASSERT_EQ(testing::make_model_folder(folder, {"--layers", "1"}), Result<void>{});
    const std::filesystem::path fifo = folder.path() / c.name;
    zarvi::testing::plant_fifo(fifo);
    // Declared outside the lambda, so the outcome can be examined after the timed call.
    Result<std::shared_ptr<RewordEngine>> engine;
    ASSERT_TRUE(zarvi::testing::returns_without_waiting(fifo, [&] { engine = reword_engine_load(folder.path()); }))
        << "the load waited on the FIFO";
    ASSERT_FALSE(engine.has_value());
    EXPECT_EQ(engine.error(), c.prefix + fifo.string() + " is not a regular file");
  }
}

TEST_F(RewordEngineLoad, ConcurrentGetsShareOneLoadAndAFailedLoadIsTriedAgain) {
  // Does not exist yet, so the first request has to fail.
  const std::filesystem::path folder = folder_.path() / "model";
  // The async policy forces a thread of its own; the default could put the load off until get()
  // and nothing would overlap.
  const auto get = [&] { return std::async(std::launch::async, [&] { return reword_engine_get(folder); }); };

  auto missing = reword_engine_get(folder);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("load tokenizer: ")) << missing.error();

  // The model is built elsewhere and renamed to the path that has just failed. Success there shows
  // that the failure was not remembered.
  ScratchFolder staged("reword-engine-staged");
  ASSERT_EQ(testing::make_model_folder(staged, {"--layers", "1"}), Result<void>{});
  std::filesystem::rename(staged.path(), folder);
  auto first = get();
  auto second = get();
  const auto a = first.get();
  const auto b = second.get();
  ASSERT_TRUE(a.has_value()) << a.error();
  ASSERT_TRUE(b.has_value()) << b.error();
  // The same address means the same engine, not two equal ones.
  EXPECT_EQ(a->get(), b->get());

  // The variables a and b still hold the old engine during the reload, so the new one cannot reuse
  // its address and the comparison below is reliable.
  reword_engine_cache().remove(folder);
  const auto reloaded = reword_engine_get(folder);
  ASSERT_TRUE(reloaded.has_value()) << reloaded.error();
  EXPECT_NE(reloaded->get(), a->get());
  // The cache belongs to the process and would otherwise keep this engine after the test's folder
  // is gone.
  reword_engine_cache().remove(folder);
  std::filesystem::create_directory(staged.path());  // for the scratch folder's own removal
}

}  // namespace
}  // namespace zarvi::reword
