// Locked scratch folders between real processes: a sweep from another process at every step of
// the making takes nothing, the folder of a process killed outright goes with the next sweep, and
// live folders, other users' folders, links and folders without a lock stay.
#include "platform/locked_scratch_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace zarvi::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;

constexpr std::string_view kPrefix = "scratch-test-";
constexpr auto kPatience = 10s;

// Whether `folder`'s lock is held by someone (a fresh open file of ours cannot take it).
bool lock_is_held(const fs::path& folder) {
  const base::UniqueFd lock(::open((folder / LockedScratchFolder::kLockFileName).c_str(), O_RDONLY | O_CLOEXEC));
  if (!lock.valid()) return false;
  return ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0;
}

// A sweep run by another process; its exit code is 0 once it has run.
void sweep_in_another_process(const fs::path& parent) {
  auto sweeper = ChildProcess::fork_running([&] {
    LockedScratchFolder::remove_abandoned(parent, kPrefix);
    return 0;
  });
  ASSERT_TRUE(sweeper.has_value()) << sweeper.error();
  ASSERT_EQ(sweeper->wait_exit(kPatience), 0);
}

// A process that makes a folder, tells its path on a pipe and then waits to be ended.
struct Holder {
  ChildProcess process;
  fs::path folder;
};

std::optional<Holder> start_holder(const fs::path& parent) {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  base::UniqueFd read_end(ends[0]);
  base::UniqueFd write_end(ends[1]);
  auto child = ChildProcess::fork_running([&] {
    auto folder = LockedScratchFolder::create(parent, kPrefix);
    if (!folder) return 1;
    const std::string line = folder->path().string() + "\n";
    if (::write(write_end.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 2;
    for (;;) ::pause();
  });
  if (!child) return std::nullopt;
  write_end.reset();
  std::string line;
  pollfd wait{.fd = read_end.get(), .events = POLLIN, .revents = 0};
  while (!line.ends_with('\n') && ::poll(&wait, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) == 1) {
    char buffer[512];
    const ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  if (!line.ends_with('\n')) return std::nullopt;
  line.pop_back();
  return Holder{std::move(*child), fs::path(line)};
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LockedScratchFolder, IsAPrivateLockedFolderUntilItsOwnerGoes) {
  testing::ScratchFolder parent("locked-scratch");
  fs::path made;
  {
    auto folder = LockedScratchFolder::create(parent.path(), kPrefix);
    ASSERT_TRUE(folder.has_value()) << folder.error();
    made = folder->path();
    EXPECT_EQ(made.parent_path(), parent.path());
    EXPECT_TRUE(made.filename().string().starts_with(kPrefix));
    EXPECT_EQ(made.filename().string().size(), kPrefix.size() + 6);
    struct stat info {};
    ASSERT_EQ(::lstat(made.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(lock_is_held(made));
    EXPECT_EQ(names_in(parent.path()), std::vector<std::string>{made.filename().string()});  // no staging left
    parent.write(made.filename() / "Default" / "Cookies", "owned");
  }
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(names_in(parent.path()).empty());
}

TEST(LockedScratchFolder, ASweepAtAnyStepOfTheMakingTakesNothing) {
  testing::ScratchFolder parent("locked-scratch");
  std::vector<fs::path> seen;
  auto folder = LockedScratchFolder::create(parent.path(), kPrefix, [&](const fs::path& current) {
    seen.push_back(current);
    sweep_in_another_process(parent.path());
    EXPECT_TRUE(fs::is_directory(current)) << "taken while being made: " << current;
  });
  ASSERT_TRUE(folder.has_value()) << folder.error();
  ASSERT_EQ(seen.size(), 2u);  // made, then locked
  EXPECT_TRUE(lock_is_held(folder->path()));
  sweep_in_another_process(parent.path());
  EXPECT_TRUE(fs::exists(folder->path() / LockedScratchFolder::kLockFileName));
  EXPECT_EQ(names_in(parent.path()), std::vector<std::string>{folder->path().filename().string()});
}

TEST(LockedScratchFolder, TheFolderOfAKilledOwnerGoesWithTheNextSweep) {
  testing::ScratchFolder parent("locked-scratch");
  std::optional<Holder> killed = start_holder(parent.path());
  ASSERT_TRUE(killed.has_value());
  std::optional<Holder> live = start_holder(parent.path());
  ASSERT_TRUE(live.has_value());
  parent.write(killed->folder.filename() / "Default" / "Cookies", "left behind");
  ASSERT_TRUE(lock_is_held(killed->folder));

  killed->process.send_signal(SIGKILL);
  ASSERT_TRUE(killed->process.wait_exit(kPatience).has_value());
  ASSERT_TRUE(fs::exists(killed->folder));  // nothing removes it by itself
  EXPECT_FALSE(lock_is_held(killed->folder));

  // What the sweep must leave alone: an own folder without a lock file, a link to an abandoned
  // folder, a folder of another user with a free lock, a file, a staging name.
  const fs::path unlocked = parent.path() / (std::string(kPrefix) + "nolock");
  fs::create_directory(unlocked);
  const fs::path elsewhere = parent.path() / "elsewhere";
  parent.write(elsewhere.filename() / LockedScratchFolder::kLockFileName, "");
  const fs::path link = parent.path() / (std::string(kPrefix) + "link");
  fs::create_directory_symlink(elsewhere, link);
  const fs::path foreign = parent.path() / (std::string(kPrefix) + "foreign");
  parent.write(foreign.filename() / LockedScratchFolder::kLockFileName, "");
  const bool can_chown = ::chown(foreign.c_str(), 65534, 65534) == 0;
  parent.write(std::string(kPrefix) + "file", "");
  parent.write("." + std::string(kPrefix) + "staged/" + std::string(LockedScratchFolder::kLockFileName), "");

  LockedScratchFolder::remove_abandoned(parent.path(), kPrefix);

  EXPECT_FALSE(fs::exists(killed->folder));
  EXPECT_TRUE(fs::exists(live->folder / LockedScratchFolder::kLockFileName));
  EXPECT_TRUE(lock_is_held(live->folder));
  EXPECT_TRUE(fs::is_directory(unlocked));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(elsewhere / LockedScratchFolder::kLockFileName));
  if (can_chown) {
    EXPECT_TRUE(fs::exists(foreign / LockedScratchFolder::kLockFileName));
  }
  EXPECT_TRUE(fs::exists(parent.path() / (std::string(kPrefix) + "file")));
  EXPECT_TRUE(fs::exists(parent.path() / ("." + std::string(kPrefix) + "staged")));

  // Once its owner has ended too, the live one goes with the next sweep.
  live->process.send_signal(SIGKILL);
  ASSERT_TRUE(live->process.wait_exit(kPatience).has_value());
  LockedScratchFolder::remove_abandoned(parent.path(), kPrefix);
  EXPECT_FALSE(fs::exists(live->folder));
}

}  // namespace
}  // namespace zarvi::platform
