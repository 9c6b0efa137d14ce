/*
 * Checks how a link is handed to the desktop's opener and how a program is found on a PATH value.
 * The first test puts a recording xdg-open at the front of PATH, so the call is observed instead
 * of opening a browser. The second passes its PATH text as an argument and leaves the process
 * environment alone.
 */
#include "platform/default_handler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/program_search.h"
#include "support/recording_xdg_open.h"
#include "support/scratch_folder.h"

namespace zarvi::platform {
namespace {

using namespace std::chrono_literals;

// PATH set for one test and put back afterwards.
class ScopedPath {
 public:
  // An unset PATH is remembered as "", since a std::string must not be built from a null pointer.
  explicit ScopedPath(const std::string& value) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(DefaultHandler, PassesTheTargetAsOneArgumentThatNoShellReads) {
  testing::RecordingXdgOpen recorder;
  testing::ScratchFolder folder;
  const ScopedPath path(recorder.path_with_bin_first());
  // A shell would split this at the space and the semicolon and run the touch, leaving a file
  // named `ran` behind.
  const std::string target = "https://example.test/a b;$(touch " + (folder.path() / "ran").string() + ")";

  ASSERT_TRUE(open_with_default_handler(target).has_value());

  // Waiting for the recorded call first keeps the check for `ran` from running too early.
  EXPECT_EQ(recorder.wait_for_calls(1, 10s), std::vector<std::string>{target});
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "ran"));
}

TEST(ProgramSearch, TakesTheFirstExecutableInAbsoluteFoldersOnly) {
  testing::ScratchFolder folder;
  const auto make = [&](const std::string& relative, std::filesystem::perms perms) {
    const auto file = folder.write(relative, "#!/bin/sh\n");
    std::filesystem::permissions(file, perms);
  };
  make("plain/tool", std::filesystem::perms::owner_read);
  make("exec/tool", std::filesystem::perms::owner_all);
  make("later/tool", std::filesystem::perms::owner_all);
  const std::string root = folder.path().string();

  EXPECT_EQ(find_on_path("tool", root + "/plain:" + root + "/exec:" + root + "/later"), folder.path() / "exec/tool");
  // The text starts with two empty entries and a relative one, and all three are passed over.
  EXPECT_EQ(find_on_path("tool", "::relative:" + root + "/later"), folder.path() / "later/tool");
  EXPECT_EQ(find_on_path("tool", root + "/plain"), std::nullopt);
  EXPECT_EQ(find_on_path("tool", ""), std::nullopt);
}

}  // namespace
}  // namespace zarvi::platform
