/*
 * Checks that ensure_private_folder creates a missing folder with mode 0700, accepts one that
 * already has it, and refuses a link, a file, an open folder or another user's folder without
 * changing its mode. A table pairs a step that prepares the path with the expected error, and the
 * loop gives every row a scratch folder of its own, so no row sees what another left.
 */
#include "platform/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/scratch_folder.h"

namespace zarvi::platform {
namespace {

namespace fs = std::filesystem;

// Looks at the path itself, so a link reports its own mode and not its target's. For a missing
// path lstat fails and the zeroed struct gives 0.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(PrivateFolder, CreatesOrAcceptsOnlyAFolderOfThisUserClosedToOthers) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    std::string error;  // "{}" stands for the folder; empty: accepted
    bool needs_root = false;
  };
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, ""},
      {"ours, 0700", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0700); }, ""},
      {"ours, 0755", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0755); },
       "{} is open to other users (mode 0755)"},
      {"ours, 0710", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0710); },
       "{} is open to other users (mode 0710)"},
      {"a link to a private folder",
       [](const fs::path& p) {
         fs::create_directory(p.string() + "-real");
         ::chmod((p.string() + "-real").c_str(), 0700);
         // The target is ours and 0700, so the link itself is the sole reason left to refuse.
         fs::create_directory_symlink(p.string() + "-real", p);
       },
       "{} is not a folder"},
      {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, "{} is not a folder"},
      {"another user's",
       [](const fs::path& p) {
         fs::create_directory(p);
         ::chmod(p.c_str(), 0700);
         // Giving a folder away needs root, hence needs_root on this row.
         ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
       },
       "{} belongs to another user", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && ::geteuid() != 0) continue;
    zarvi::testing::ScratchFolder scratch;
    const fs::path folder = scratch.path() / "app.zarvi.Desktop";
    c.prepare(folder);
    const mode_t before = mode_of(folder);
    const Result<void> done = ensure_private_folder(folder);
    if (c.error.empty()) {
      ASSERT_TRUE(done) << done.error();
      EXPECT_EQ(mode_of(folder), 0700u);
    } else {
      ASSERT_FALSE(done);
      std::string expected = c.error;
      expected.replace(expected.find("{}"), 2, folder.string());
      EXPECT_EQ(done.error(), expected);
      EXPECT_EQ(mode_of(folder), before) << "a refused folder is left as it was";
    }
  }
}

TEST(PrivateFolder, ReportsAMissingParent) {
  zarvi::testing::ScratchFolder scratch;
  const fs::path folder = scratch.path() / "missing" / "app";
  // Two levels are missing here, and the parent is not created along the way.
  EXPECT_EQ(ensure_private_folder(folder).error(),
            "could not create " + folder.string() + ": No such file or directory");
}

}  // namespace
}  // namespace zarvi::platform
