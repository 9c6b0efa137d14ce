// The environment a started program gets.
#include "platform/child_environment.h"

#include <gtest/gtest.h>

namespace zarvi::platform {
namespace {

using Changes = std::vector<EnvChange>;
using Entries = std::vector<std::string>;

TEST(EnvironmentWith, SetsAndRemovesInPlaceOfSameNamedEntries) {
  struct Case {
    Entries environment;
    Changes changes;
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
      // Removal, also of a name that is not there.
      {{"PATH=/bin", "DISPLAY=:1", "HOME=/root"}, {{"DISPLAY", std::nullopt}}, {"PATH=/bin", "HOME=/root"}},
      {{"PATH=/bin"}, {{"NOT_SET", std::nullopt}}, {"PATH=/bin"}},
  };
  for (const Case& c : cases) EXPECT_EQ(environment_with(c.environment, c.changes), c.expected);
}

}  // namespace
}  // namespace zarvi::platform
