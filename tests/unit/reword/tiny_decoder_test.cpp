// The probe that decides whether the tiny-decoder tests can run: a missing python3-onnx skips
// them, an installed one that fails to import fails them with Python's own error.
#include "unit/reword/tiny_decoder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace zarvi::reword {
namespace {

TEST(TinyDecoderProbe, AnInstalledOnnxThatFailsToImportFailsTheTestWithItsError) {
  static std::string why;  // EXPECT_NONFATAL_FAILURE's statement sees no locals
  EXPECT_NONFATAL_FAILURE(why = testing::tiny_decoder_unavailable(ZARVI_SOURCE_DIR "/tests/fixtures/reword/broken_onnx"),
                          "this onnx cannot be imported (a broken dependency)");
  EXPECT_EQ(why.find("python3-onnx is missing"), std::string::npos) << why;
  EXPECT_NE(why.find("ImportError: this onnx cannot be imported"), std::string::npos) << why;
}

}  // namespace
}  // namespace zarvi::reword
