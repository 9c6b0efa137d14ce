// The environment the forward hands to the external program.
#include "automation/forward.h"

#include <gtest/gtest.h>

namespace zarvi::automation {
namespace {

using Overrides = std::vector<std::pair<std::string, std::string>>;
using Entries = std::vector<std::string>;

TEST(EnvironmentWith, SetsOverridesInPlaceOfSameNamedEntries) {
  struct Case {
    Entries environment;
    Overrides overrides;
    Entries expected;
  };
  const Case cases[] = {
      {{"PATH=/bin", "HOME=/root"}, {}, {"PATH=/bin", "HOME=/root"}},
      {{"PATH=/bin"}, {{"ZARVI_DESKTOP_BIN", "/opt/zarvi"}}, {"PATH=/bin", "ZARVI_DESKTOP_BIN=/opt/zarvi"}},
      {{"ZARVI_DESKTOP_BIN=/old", "PATH=/bin"},
       {{"ZARVI_DESKTOP_BIN", "/new"}},
       {"PATH=/bin", "ZARVI_DESKTOP_BIN=/new"}},
      // Only the whole name matches.
      {{"ZARVI_ROOTS=/keep", "XZARVI_ROOT=/keep"},
       {{"ZARVI_ROOT", "/r"}},
       {"ZARVI_ROOTS=/keep", "XZARVI_ROOT=/keep", "ZARVI_ROOT=/r"}},
      // Values may hold "=" and spaces.
      {{"A=b=c"}, {{"ZARVI_SIDECAR_HOME", "/a b/cli-lib"}}, {"A=b=c", "ZARVI_SIDECAR_HOME=/a b/cli-lib"}},
      {{"NOEQUALS"}, {{"X", "1"}}, {"NOEQUALS", "X=1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(environment_with(c.environment, c.overrides), c.expected);
}

}  // namespace
}  // namespace zarvi::automation
