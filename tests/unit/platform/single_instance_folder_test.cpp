/*
 * Checks which folder is chosen for a given set of environment variables. Each case hands its own
 * map over as the environment, so the real variables of the test process play no part.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "platform/single_instance.h"

namespace zarvi::platform {
namespace {

using Env = std::map<std::string, std::string, std::less<>>;

// The returned function owns the moved map, so it may outlive the argument. A variable set to ""
// comes back as an empty string and an absent one as nullopt, which keeps the two cases distinct.
EnvironmentLookup lookup(Env env) {
  return [env = std::move(env)](std::string_view name) -> std::optional<std::string> {
    auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
  };
}

TEST(SingleInstanceFolder, RuntimeFolderElsePerUserFolderInTheTemporaryFolder) {
  const std::string uid = std::to_string(::geteuid());
  struct Case {
    const char* name;
    Env env;
    std::string folder;
  };
  // The user id is appended only below a temporary folder, which users may share; the runtime
  // folder gets the bare name.
  const Case cases[] = {
      {"runtime folder", {{"XDG_RUNTIME_DIR", "/run/user/7"}, {"TMPDIR", "/t"}}, "/run/user/7/app.zarvi.Desktop"},
      {"relative runtime folder is unset", {{"XDG_RUNTIME_DIR", "run"}, {"TMPDIR", "/t"}},
       "/t/app.zarvi.Desktop-" + uid},
      {"empty runtime folder is unset", {{"XDG_RUNTIME_DIR", ""}}, "/tmp/app.zarvi.Desktop-" + uid},
      {"relative TMPDIR is unset", {{"TMPDIR", "t"}}, "/tmp/app.zarvi.Desktop-" + uid},
      {"nothing set", {}, "/tmp/app.zarvi.Desktop-" + uid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(single_instance_folder("app.zarvi.Desktop", lookup(c.env)).string(), c.folder) << c.name;
  }
}

}  // namespace
}  // namespace zarvi::platform
