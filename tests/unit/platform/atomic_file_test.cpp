// Whole-file replacement between real processes: a write stopped part-way (a full file system or
// a kill) leaves the old file and, after the next sweep, nothing else; a live writer's temporary
// file survives a sweep; what the file was (its bits, its owner, a link, a device) is honoured.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "support/child_process.h"
#include "support/file_size_limit.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace zarvi::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AtFileSizeLimit;
using testing::fork_with_file_size_limit;

// Runs the atomic writer in child processes that are stopped by a file size limit or a signal,
// then looks from the parent at the target's bytes and the names left in the folder. Later tests
// call the writer in this process and check what a replacement carries over, and when the writer
// refuses, follows a link or writes in place. The fixture gives each test its own scratch folder,
// but rounds within a test share it, so each loop has to put its starting files back.
constexpr auto kPatience = 10s;
// Lies between the fixture's old file of 20000 bytes and its new one of 100000, so the old file
// fits and the new write is stopped part-way.
constexpr rlim_t kLimit = 65536;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Sorted because a directory is listed in no promised order, and the tests compare whole lists.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Gives nothing both when there is no temporary file and when there are two or more, so a caller
// that gets a path knows it is the only one.
std::optional<fs::path> only_temporary_in(const fs::path& folder) {
  std::optional<fs::path> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (!is_atomic_write_temporary(entry.path().filename().native())) continue;
    if (found) return std::nullopt;
    found = entry.path();
  }
  return found;
}

// The order of the members matters: the folder comes from the scratch object and the target from
// the folder, and members are initialised in the order they are declared.
class AtomicFileTest : public ::testing::Test {
 protected:
  const zarvi::testing::ScratchFolder scratch_{"atomic-file"};
  const fs::path folder_ = scratch_.path();
  const fs::path target_ = folder_ / "doc.json";
  const std::string old_ = std::string(20000, 'o');
  const std::string new_ = std::string(100000, 'n');
};

TEST_F(AtomicFileTest, AWriteThatFailsPartWayLeavesTheOldFileAndNothingElse) {
  struct Case {
    const char* what;
    AtomicWriteOptions options;
  };
  const Case cases[] = {
      {"the program's own file", {.mode = 0644}},
      {"a page's file", {.link = LinkAtPath::Refuse, .in_place = InPlace::WhenNotReplaceable}},
      {"an export", kUserNamedFile},
      {"an append", {.link = LinkAtPath::Refuse, .in_place = InPlace::WhenNotReplaceable, .append = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(target_, old_);
    // The child can report only through its exit code: 0 for the expected failure, 1 if the write
    // succeeded, 2 if it failed at another step or with another error than EFBIG. The limit
    // applies to the child, so the parent can go on writing large files.
    auto child = fork_with_file_size_limit(kLimit, AtFileSizeLimit::FailTheWrite, [&] {
      const auto written = write_file_atomically(target_, new_, c.options);
      if (written) return 1;
      return written.error().step == base::WholeFileError::Step::Write && written.error().error == EFBIG ? 0 : 2;
    });
    ASSERT_TRUE(child.has_value()) << child.error();
    EXPECT_EQ(child->wait_exit(kPatience), 0);
    EXPECT_EQ(read_file(target_), old_);
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"doc.json"});
  }
}

TEST_F(AtomicFileTest, AKilledWriterLeavesTheOldFileUntilTheNextSweepTakesItsTemporary) {
  write_file(target_, old_);
  // A hidden name that resembles a temporary file but lacks the writer's ending; the sweep has to
  // leave it.
  write_file(folder_ / ".doc.json.abcdef", "not ours");
  auto child = fork_with_file_size_limit(kLimit, AtFileSizeLimit::Die, [&] {
    return write_file_atomically(target_, new_, kUserNamedFile) ? 0 : 1;
  });
  ASSERT_TRUE(child.has_value()) << child.error();
  // A death by signal is reported as 128 plus the signal number, which tells it apart from the
  // child's own 0 and 1.
  EXPECT_EQ(child->wait_exit(kPatience), 128 + SIGXFSZ);
  EXPECT_EQ(read_file(target_), old_);
  const std::optional<fs::path> left = only_temporary_in(folder_);
  ASSERT_TRUE(left.has_value());
  // The write got as far as the limit, 65536 of 100000 bytes, so this is truly a half-written file
  // and not an empty one.
  EXPECT_EQ(fs::file_size(*left), kLimit);

  remove_abandoned_temporaries(folder_);
  EXPECT_EQ(names_in(folder_), (std::vector<std::string>{".doc.json.abcdef", "doc.json"}));
}

TEST_F(AtomicFileTest, ASweepLeavesALiveWritersTemporaryFile) {
  write_file(target_, old_);
  // The child stops at the limit but stays alive, which keeps its temporary file in use while the
  // parent sweeps.
  auto child = fork_with_file_size_limit(kLimit, AtFileSizeLimit::Hang, [&] {
    return write_file_atomically(target_, new_, kUserNamedFile) ? 0 : 1;
  });
  ASSERT_TRUE(child.has_value()) << child.error();
  std::optional<fs::path> live;
  ASSERT_TRUE(zarvi::testing::wait_until(
      [&] {
        live = only_temporary_in(folder_);
        // The file could disappear between being listed and being measured; with an error code
        // that means another try instead of an exception.
        std::error_code ignored;
        return live && fs::file_size(*live, ignored) == kLimit;
      },
      kPatience, "the writer reaching the limit"));

  remove_abandoned_temporaries(folder_);
  EXPECT_TRUE(fs::exists(*live));
  EXPECT_EQ(read_file(target_), old_);

  child->send_signal(SIGKILL);
  // Waiting comes before the sweep because a kill takes effect in its own time, and a writer not
  // yet gone could still count as live.
  ASSERT_TRUE(child->wait_exit(kPatience).has_value());
  remove_abandoned_temporaries(folder_);
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"doc.json"});
}

// The child replaces the file over and over until it is killed, so the signal can fall at any
// stage: before the first replacement, during a write or between two rounds.
TEST_F(AtomicFileTest, WritersKilledAtAnyMomentLeaveTheOldOrTheWholeNewFile) {
  const std::string big_old(4 << 20, 'o');
  const std::string big_new(16 << 20, 'n');
  for (int round = 0; round < 12; ++round) {
    write_file(target_, big_old);
    auto child = testing::ChildProcess::fork_running([&] {
      for (;;) {
        if (!write_file_atomically(target_, big_new, kUserNamedFile)) return 1;
      }
    });
    ASSERT_TRUE(child.has_value()) << child.error();
    // The delay grows from 0 to 77 milliseconds over the twelve rounds, to spread the kills over
    // different moments.
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 7));
    child->send_signal(SIGKILL);
    ASSERT_TRUE(child->wait_exit(kPatience).has_value());
    const std::string now = read_file(target_);
    // Only the size is printed, since the contents run to as much as 16 MiB.
    EXPECT_TRUE(now == big_old || now == big_new) << "round " << round << ": " << now.size() << " bytes";
    remove_abandoned_temporaries(folder_);
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"doc.json"});
  }
}

TEST_F(AtomicFileTest, AReplacedFileKeepsItsBitsAndOwnerAndANewOneGetsTheUmasksBits) {
  write_file(target_, old_);
  ASSERT_EQ(::chmod(target_.c_str(), 0640), 0);
  // Only the superuser may give a file to another owner, so the ownership part is left out for
  // anyone else.
  const bool superuser = ::geteuid() == 0;
  if (superuser) {
    ASSERT_EQ(::chown(target_.c_str(), 4321, 4322), 0);
  }
  ASSERT_TRUE(write_file_atomically(target_, "new", kUserNamedFile));
  struct stat info {};
  ASSERT_EQ(::stat(target_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  if (superuser) {
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
  }

  // The bits 0666 less a umask of 027 leave 0640. The umask belongs to the whole process, so it is
  // put back before the assertion that could leave the test early.
  const mode_t previous = ::umask(027);
  const auto written = write_file_atomically(folder_ / "fresh.txt", "new", kUserNamedFile);
  ::umask(previous);
  ASSERT_TRUE(written);
  ASSERT_EQ(::stat((folder_ / "fresh.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // A file of the program's own gets exactly the mode it asks for, whatever was there.
  ASSERT_TRUE(write_file_atomically(target_, "secret", {.mode = 0600, .existing = ExistingMode::Replace}));
  ASSERT_EQ(::stat(target_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// The user's own attributes and its access ACL go to the file that replaces it; a file written in
// place keeps them anyway.
TEST_F(AtomicFileTest, AReplacedFileKeepsItsUserAttributesAndACL) {
  // An access ACL as the kernel stores it: version 2, then (tag, permissions, id) entries.
  const auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    // One entry is eight bytes: two for the tag, two for the permissions, four for the id.
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &tag, 2);
    std::memcpy(bytes.data() + 2, &perm, 2);
    std::memcpy(bytes.data() + 4, &id, 4);
    return bytes;
  };
  const std::uint32_t version = 2;
  // Four bytes of version and five entries make 44 bytes: the owner may read and write, user 4321
  // may read, the group and the mask allow reading, others get nothing. The entry for a named user
  // cannot be expressed in mode bits, so copying the mode alone would not pass. Entries without an
  // id carry all ones.
  const std::string acl = std::string(reinterpret_cast<const char*>(&version), 4) + entry(0x01, 6, ~0u) +
                          entry(0x02, 4, 4321) + entry(0x04, 4, ~0u) + entry(0x10, 4, ~0u) + entry(0x20, 0, ~0u);
  struct Case {
    const char* what;
    bool second_name;  // written in place
  };
  for (const Case& c : {Case{"replaced", false}, Case{"written in place", true}}) {
    SCOPED_TRACE(c.what);
    // Writing over the old file would keep its inode and attributes, so both names are removed to
    // start each round afresh.
    fs::remove(target_);
    fs::remove(folder_ / "second");
    write_file(target_, old_);
    ASSERT_EQ(::setxattr(target_.c_str(), "user.note", "kept", 4, 0), 0);
    ASSERT_EQ(::setxattr(target_.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0) << std::strerror(errno);
    if (c.second_name) fs::create_hard_link(target_, folder_ / "second");
    struct stat before {};
    ASSERT_EQ(::stat(target_.c_str(), &before), 0);
    ASSERT_TRUE(write_file_atomically(target_, new_, kUserNamedFile));
    EXPECT_EQ(read_file(target_), new_);
    struct stat after {};
    ASSERT_EQ(::stat(target_.c_str(), &after), 0);
    // The inode shows which way was taken: a replaced file has a new one, while a file with a
    // second name keeps its own and the other name sees the new bytes too.
    EXPECT_EQ(after.st_ino == before.st_ino, c.second_name);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    std::array<char, 64> note{};
    EXPECT_EQ(::getxattr(target_.c_str(), "user.note", note.data(), note.size()), 4);
    EXPECT_EQ(std::string_view(note.data()), "kept");
    // The 16 spare bytes let a somewhat longer list be read and shown as a difference, where an
    // exact buffer would make the call fail.
    std::string got(acl.size() + 16, '\0');
    const ssize_t n = ::getxattr(target_.c_str(), "system.posix_acl_access", got.data(), got.size());
    ASSERT_GE(n, 0) << std::strerror(errno);
    got.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(got, acl);
  }
}

TEST_F(AtomicFileTest, ALinkAtThePathIsRefusedFollowedOrReplaced) {
  struct Case {
    LinkAtPath link;
    bool written;
    std::string file_after;
    bool still_a_link;
    std::string through_link;
  };
  // The last column is what reading link.txt gives. After Replace it is a regular file holding
  // "new" while real.txt still says "old"; after Follow the link remains and both read "new".
  const Case cases[] = {
      {LinkAtPath::Refuse, false, "old", true, "old"},
      {LinkAtPath::Follow, true, "new", true, "new"},
      {LinkAtPath::Replace, true, "old", false, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.link));
    write_file(folder_ / "real.txt", "old");
    // Removes the link itself and not the file it points to, and also clears the regular file that
    // a Replace round leaves.
    fs::remove(folder_ / "link.txt");
    fs::create_symlink("real.txt", folder_ / "link.txt");
    const auto written = write_file_atomically(folder_ / "link.txt", "new", {.link = c.link});
    EXPECT_EQ(written.has_value(), c.written);
    if (!c.written) {
      EXPECT_EQ(written.error().step, base::WholeFileError::Step::Open);
      EXPECT_EQ(written.error().error, ELOOP);
    }
    EXPECT_EQ(read_file(folder_ / "real.txt"), c.file_after);
    EXPECT_EQ(fs::is_symlink(folder_ / "link.txt"), c.still_a_link);
    EXPECT_EQ(read_file(folder_ / "link.txt"), c.through_link);
  }
}

TEST_F(AtomicFileTest, WhatIsNotARegularFileIsWrittenAsItIs) {
  EXPECT_TRUE(write_file_atomically("/dev/null", "x", kUserNamedFile));
  // This device refuses every write with ENOSPC, so the error has to come back from a write made
  // to the device itself.
  const auto full = write_file_atomically("/dev/full", "x", kUserNamedFile);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().error, ENOSPC);

  const fs::path fifo = folder_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader is opened first and without blocking: opening a pipe for reading would otherwise
  // wait for a writer, and the writer below would wait for a reader.
  const base::UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader.valid());
  ASSERT_TRUE(write_file_atomically(fifo, "through", kUserNamedFile));
  // Filled with zeros, so the seven bytes read are followed by a terminator and can be compared as
  // text.
  char got[16] = {};
  EXPECT_EQ(::read(reader.get(), got, sizeof got), 7);
  EXPECT_EQ(std::string_view(got), "through");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"pipe"});
}

// A name counts when it is a dot, a target name that is not empty, a dot, six letters or digits,
// and the ending. The sweep deletes files, so a looser match could take files that belong to
// others.
TEST(AtomicWriteTemporaryName, OnlyOurOwnMarkCounts) {
  struct Case {
    std::string_view name;
    bool ours;
  };
  const Case cases[] = {
      {".doc.json.Ab3xY9.zarvi-tmp", true},
      {".a.000000.zarvi-tmp", true},
      {"doc.json.Ab3xY9.zarvi-tmp", false},   // not hidden
      {".doc.json.Ab3xY9", false},            // another program's temporary
      {".doc.json.Ab3x-9.zarvi-tmp", false},  // not our random part
      {".doc.jsonAb3xY9.zarvi-tmp", false},
      {"..Ab3xY9.zarvi-tmp", false},          // no target name
      {".zarvi-tmp", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_atomic_write_temporary(c.name), c.ours) << c.name;
}

}  // namespace
}  // namespace zarvi::platform
