/*
 * Runs `start_mode` for launches that answer with text and an exit code, and compares both
 * standard streams, the code and the number of contexts built. The factory counts its own calls,
 * so a zero shows that these answers come without building the application context. Output is
 * captured just around the call, and both captures end before the comparisons.
 */
#include "app/start_mode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace zarvi::app {
namespace {

namespace mode = automation::mode;

// Binary mode keeps the bytes unchanged. A missing file gives an empty string, which the test
// rejects before it compares anything.
std::string fixture_usage() {
  std::ifstream in(ZARVI_SOURCE_DIR "/tests/fixtures/usage.txt", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(StartMode, AnswersEachModeWithItsOutputAndExitCode) {
  struct Case {
    const char* name;
    automation::LaunchMode launch;
    std::string out;
    std::string err;
    int exit_code;
    int contexts_built;
  };
  const std::string usage = fixture_usage();
  ASSERT_FALSE(usage.empty());
  const Case cases[] = {
      {"help", mode::Help{}, usage, "", 0, 0},
      {"version", mode::Version{}, "Zarvi 1.1.0\n", "", 0, 0},
      {"usage error", mode::UsageError{"could not read a tool id from \"\xff\""}, usage,
       "zarvi: could not read a tool id from \"\xff\"\n\n", 64, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int built = 0;
    const ContextFactory factory = [&] {
      ++built;
      static const context::AssetCatalogData catalog{};
      return context::app_context(context::AssetTable(catalog));
    };
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = start_mode(c.launch, factory);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(code, c.exit_code);
    EXPECT_EQ(built, c.contexts_built);
  }
}

}  // namespace
}  // namespace zarvi::app
