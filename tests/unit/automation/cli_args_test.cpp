#include "automation/cli_args.h"

#include <gtest/gtest.h>

namespace zarvi::automation {
namespace {

TEST(CliParseArgs, WorkedExampleFromTheHelp) {
  std::vector<std::string> args = {"qr-code", "--url=a b/c", "-f", "svg", "-o", "out.svg"};
  EXPECT_EQ(cli_parse_args(args),
            LaunchMode(mode::Run{RunRequest{"qr-code", "url=a%20b%2Fc&format=svg&export=1",
                                            "out.svg", false}}));
}

}  // namespace
}  // namespace zarvi::automation
