/*
 * Looks for the option that names a utility target among the launch arguments. Its place in the
 * list does not matter, and the first argument that matches a known target exactly decides.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop_integration/launch_args.h"

namespace zarvi::desktop_integration {
namespace {

TEST(LaunchTarget, FirstExactOptionInTheWholeListWins) {
  struct Case {
    std::vector<std::string> args;
    std::optional<UtilityTarget> target;
  };
  // An unknown target does not end the search: after "--open-with=other" the following
  // "--open-with=redact" still counts. The value must stand in the same argument, so "--open-with"
  // followed by "redact" gives nothing.
  const Case cases[] = {
      {{}, std::nullopt},
      {{"a.pdf"}, std::nullopt},
      {{"--open-with=redact", "a.pdf"}, UtilityTarget::Redact},
      {{"a.pdf", "b.pdf", "--open-with=convert"}, UtilityTarget::Convert},
      {{"--open-with=convert", "a.pdf", "--open-with=redact"}, UtilityTarget::Convert},
      {{"--open-with=strip-data"}, UtilityTarget::StripData},
      {{"--open-with=other", "--open-with=redact"}, UtilityTarget::Redact},
      {{"--open-with=", "--open-with=REDACT", "--open-with=redact "}, std::nullopt},
      {{"--open-with", "redact"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(launch_target(c.args), c.target);
}

}  // namespace
}  // namespace zarvi::desktop_integration
