// Building an application needs a display; without one the build fails as a value, and the
// program decides what to do (the self-test program reports it and exits 1).
#include <gtest/gtest.h>

#include "e2e/harness/selftest_app.h"

namespace zarvi::e2e {
namespace {

TEST(BuildTest, WithoutADisplayTheBuildIsAnError) {
  const std::filesystem::path log =
      std::filesystem::path(ZARVI_BINARY_DIR) / "tests" / "e2e" / "no-display.stderr";
  std::filesystem::create_directories(log.parent_path());
  auto app = SelftestApp::start(nullptr, {.args = {}, .forward_console = false, .with_display = false,
                                          .stderr_file = log});
  ASSERT_TRUE(app.has_value()) << app.error();
  EXPECT_EQ((*app)->process().wait_exit(kPatience), 1);
  EXPECT_EQ((*app)->stderr_text(),
            "zarvi: error while building the self-test app: cannot start GTK: no display could be opened\n");
}

}  // namespace
}  // namespace zarvi::e2e
