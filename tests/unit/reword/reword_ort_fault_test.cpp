// Runtime failures heal: a library without our API version and an environment that cannot be
// made are answered as "ort builder: {e}", the process goes on, and the next request loads from
// the start once the runtime works. The steps share one process-wide runtime, so they run in order
// in one test.
#include <gtest/gtest.h>

#include "reword/reword_engine.h"
#include "support/scratch_folder.h"
#include "unit/reword/ort_fault_injector.h"
#include "unit/reword/reword_model_folder.h"
#include "unit/reword/tiny_decoder.h"

namespace zarvi::reword {
namespace {

using testing::inject_ort_fault;
using testing::OrtFault;

TEST(RewordOrtFaults, AreAnsweredAndTheNextLoadStartsAfresh) {
  if (const std::string why = testing::tiny_decoder_unavailable(); !why.empty()) GTEST_SKIP() << why;
  zarvi::testing::ScratchFolder folder("reword-ort-fault");
  ASSERT_EQ(testing::make_model_folder(folder, {"--layers", "1"}), Result<void>{});

  inject_ort_fault(OrtFault::NoApiVersion);
  const auto no_api = reword_engine_get(folder.path());
  ASSERT_FALSE(no_api.has_value());
  EXPECT_TRUE(no_api.error().starts_with("ort builder: ONNX Runtime ")) << no_api.error();
  EXPECT_TRUE(no_api.error().ends_with(" does not offer API version 27")) << no_api.error();

  inject_ort_fault(OrtFault::EnvironmentOnce);
  EXPECT_EQ(reword_engine_get(folder.path()), fail("ort builder: injected: no environment this time"));

  inject_ort_fault(OrtFault::None);
  const auto loaded = reword_engine_get(folder.path());
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ((*loaded)->shape().layer_count, 1u);
}

}  // namespace
}  // namespace zarvi::reword
