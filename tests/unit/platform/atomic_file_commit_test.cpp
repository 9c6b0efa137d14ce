// The last say before a new file is put in place: a caller that declines it (its job ended while
// the file was written) leaves the earlier file, or no file, and no temporary one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "support/scratch_folder.h"

namespace zarvi::platform {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFileCommit, ADeclinedRenameLeavesTheTargetAsItWas) {
  struct Case {
    std::optional<std::string> before;  // absent: a new name
    bool declined;
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {"the earlier file", true, "the earlier file"},
      {std::nullopt, true, std::nullopt},
      {"the earlier file", false, "new"},
      {std::nullopt, false, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.value_or("(new name)") + (c.declined ? ", declined" : ", run"));
    const zarvi::testing::ScratchFolder scratch("atomic-commit");
    const fs::path target = scratch.path() / "export.txt";
    if (c.before) scratch.write("export.txt", *c.before);
    int asked = 0;
    const CommitStep commit = [&](const std::function<int()>& rename) {
      ++asked;
      // The temporary file is complete and still beside the target when the caller decides.
      EXPECT_EQ(names_in(scratch.path()).size(), c.before ? 2u : 1u);
      return c.declined ? ECANCELED : rename();
    };
    AtomicWriteOptions options = kUserNamedFile;
    options.commit = &commit;
    const auto written = write_file_atomically(target, "new", options);
    EXPECT_EQ(asked, 1);
    if (c.declined) {
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().error, ECANCELED);
    } else {
      EXPECT_TRUE(written);
    }
    EXPECT_EQ(fs::exists(target), c.after.has_value());
    if (c.after) {
      EXPECT_EQ(read_file(target), *c.after);
    }
    EXPECT_EQ(names_in(scratch.path()).size(), c.after ? 1u : 0u);
  }
}

// A file with a second name is written as it is, not renamed: the caller's say then comes before
// any byte reaches it, so a declined write leaves both names as they were.
TEST(AtomicFileCommit, ADeclinedWriteInPlaceLeavesBothNamesAsTheyWere) {
  for (const bool declined : {true, false}) {
    SCOPED_TRACE(declined ? "declined" : "run");
    const zarvi::testing::ScratchFolder scratch("atomic-commit-in-place");
    const fs::path target = scratch.path() / "export.txt";
    scratch.write("export.txt", "the earlier file");
    fs::create_hard_link(target, scratch.path() / "other-name.txt");
    int asked = 0;
    const CommitStep commit = [&](const std::function<int()>& write) {
      ++asked;
      EXPECT_EQ(read_file(target), "the earlier file");
      return declined ? ECANCELED : write();
    };
    AtomicWriteOptions options = kUserNamedFile;
    options.commit = &commit;
    const auto written = write_file_atomically(target, "new", options);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(written.has_value(), !declined);
    const std::string expected = declined ? "the earlier file" : "new";
    EXPECT_EQ(read_file(target), expected);
    EXPECT_EQ(read_file(scratch.path() / "other-name.txt"), expected);
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"export.txt", "other-name.txt"}));
  }
}

}  // namespace
}  // namespace zarvi::platform
