/*
 * Exercises how an export gets its file name and how its bytes reach a file or standard output.
 * The fixture gives a test a private current folder and two pipes in place of the standard
 * streams: `streams()` hands out the write ends, and `drain()` closes them and reads what arrived,
 * so it has to come after the last write. A file size limit, another user's identity and a
 * competing lock live in child processes, away from the test process. Counting folder entries
 * shows whether a temporary file was left behind.
 */
#include "automation/cli_job/output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/unique_fd.h"
#include "support/child_process.h"
#include "support/file_size_limit.h"
#include "support/other_user.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace zarvi::automation::cli_job {
namespace {

namespace fs = std::filesystem;

// Reads up to end of file, which a pipe reports only once its write ends are closed; this is why
// `drain()` closes them first.
std::string read_fd(int fd) {
  std::string all;
  std::array<char, 4096> chunk{};
  for (ssize_t n; (n = ::read(fd, chunk.data(), chunk.size())) > 0;) all.append(chunk.data(), static_cast<std::size_t>(n));
  return all;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// A private current folder for one test: relative export paths land in it.
class CliWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(folder_);
    // Nothing reads the pipes until `drain()`, so what a test writes must fit into a pipe's
    // buffer, or the write would block for good.
    ASSERT_EQ(::pipe2(out_, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err_, O_CLOEXEC), 0);
  }
  void TearDown() override {
    fs::current_path(previous_);
    for (int fd : {out_[0], out_[1], err_[0], err_[1]}) {
      // A value of -1 marks an end that `drain()` or the test has already closed, so no descriptor
      // is closed twice.
      if (fd >= 0) ::close(fd);
    }
  }
  // Closes the write ends and gives back what went to (standard output, standard error).
  std::pair<std::string, std::string> drain() {
    ::close(out_[1]);
    ::close(err_[1]);
    out_[1] = err_[1] = -1;
    return {read_fd(out_[0]), read_fd(err_[0])};
  }
  OutputStreams streams() const { return {.out = out_[1], .err = err_[1]}; }

  fs::path previous_;
  // Must stay above `folder_`, which is initialised from it.
  const zarvi::testing::ScratchFolder scratch_{"cli-write"};
  const fs::path folder_ = scratch_.path();
  int out_[2] = {-1, -1};
  int err_[2] = {-1, -1};
};

// Slash and backslash both separate folders, so `dir\win.txt` gives `win.txt`. A last part that is
// empty, `.`, `..` or holds a NUL falls back to `zarvi-export`; a leading dot alone is fine. The
// NUL case passes its length, because a plain literal would end at `x`.
TEST(CliExportFileName, KeepsOnlyTheBaseNameOfThePagesProposal) {
  struct Case {
    std::optional<std::string_view> proposed;
    std::string name;
  };
  const Case cases[] = {
      {std::nullopt, "zarvi-export"},
      {"qr.png", "qr.png"},
      {"../../etc/passwd", "passwd"},
      {"/tmp/abs.txt", "abs.txt"},
      {"dir\\win.txt", "win.txt"},
      {"", "zarvi-export"},
      {".", "zarvi-export"},
      {"..", "zarvi-export"},
      {"a/..", "zarvi-export"},
      {"folder/", "zarvi-export"},
      {std::string_view("x\0y", 3), "zarvi-export"},
      {".hidden", ".hidden"},
  };
  for (const Case& c : cases) EXPECT_EQ(export_file_name(c.proposed), c.name) << c.proposed.value_or("(none)");
}

// The output flag's value is used whole, folders included, while the page's name is cut to its
// last part: `sub/qr.png` becomes `qr.png`.
TEST(CliOutputPath, OutputFlagWinsOverThePagesName) {
  EXPECT_EQ(output_path({"t", "export=1", "out.png", false}, std::string("qr.png")), "out.png");
  EXPECT_EQ(output_path({"t", "export=1", "sub/dir/out.png", false}, std::string("qr.png")), "sub/dir/out.png");
  EXPECT_EQ(output_path({"t", "export=1", std::nullopt, false}, std::string("sub/qr.png")), "qr.png");
  EXPECT_EQ(output_path({"t", "export=1", std::nullopt, false}, std::nullopt), "zarvi-export");
}

// The second, shorter export must replace the 13 bytes of the first without leaving their tail.
// Its content starts with a NUL, so the size has to come from the string's length. The page's
// `../up.txt` lands inside the folder as `up.txt`.
TEST_F(CliWriteTest, WritesTheFileAndReportsIt) {
  const RunRequest request{"t", "export=1", std::nullopt, false};
  ASSERT_TRUE(write_export(request, "first, longer", std::string("../up.txt"), streams()));
  ASSERT_TRUE(write_export(request, std::string("\0\xff", 2), std::string("../up.txt"), streams()));
  EXPECT_EQ(read_file(folder_ / "up.txt"), std::string("\0\xff", 2));
  const auto [out, err] = drain();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "\rzarvi: wrote 13 bytes to up.txt\n\rzarvi: wrote 2 bytes to up.txt\n");
}

// The missing folder is not created, and the failure comes back as the result; nothing is printed
// to standard error.
TEST_F(CliWriteTest, AFolderThatIsMissingIsThePagesError) {
  const RunRequest request{"t", "export=1", "missing/out.txt", false};
  const Result<void> written = write_export(request, "x", std::nullopt, streams());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "could not write missing/out.txt: No such file or directory");
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
  const auto [out, err] = drain();
  EXPECT_EQ(err, "");
}

TEST_F(CliWriteTest, AFailedWriteKeepsTheUsersEarlierFile) {
  const std::string earlier(20000, 'e');
  std::ofstream("out.txt", std::ios::binary) << earlier;
  // The limit of 65536 bytes lies between the 20000 of the earlier file and the 100000 of the new
  // content, so the write fails partway. The limit applies to the child, which reports through its
  // exit code: 0 means that the expected error came back.
  auto child = zarvi::testing::fork_with_file_size_limit(65536, zarvi::testing::AtFileSizeLimit::FailTheWrite, [&] {
    const Result<void> written = write_export({"t", "export=1", "out.txt", false}, std::string(100000, 'n'), std::nullopt,
                                              streams());
    return !written && written.error() == "could not write out.txt: File too large" ? 0 : 1;
  });
  ASSERT_TRUE(child.has_value()) << child.error();
  EXPECT_EQ(child->wait_exit(std::chrono::seconds(10)), 0);
  EXPECT_EQ(read_file(folder_ / "out.txt"), earlier);
  // The one entry is `out.txt`, so no partly written temporary remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// Writing through a link changes its target and leaves the link a link. `/dev/full` answers a
// write with "no space left", which shows that a device's own error reaches the result.
TEST_F(CliWriteTest, ALinkIsFollowedAndADeviceIsWrittenAsItIs) {
  std::ofstream("real.txt", std::ios::binary) << "earlier";
  fs::create_symlink("real.txt", "link.txt");
  ASSERT_TRUE(write_export({"t", "export=1", "link.txt", false}, "new", std::nullopt, streams()));
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.txt"));
  EXPECT_EQ(read_file(folder_ / "real.txt"), "new");

  EXPECT_TRUE(write_export({"t", "export=1", "/dev/null", false}, "x", std::nullopt, streams()));
  const Result<void> full = write_export({"t", "export=1", "/dev/full", false}, "x", std::nullopt, streams());
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "could not write /dev/full: No space left on device");
  // The two entries are `real.txt` and `link.txt`.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

// An ordinary user's export (the test drops to an id of no account) gets what writing the file in
// place would give: a file the user may not write is refused and untouched; someone else's file
// keeps its owner, a file of two names stays one file. The superuser replaces a read-only file
// whole, keeping its owner and bits.
TEST_F(CliWriteTest, AnExportKeepsWhatProtectsTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as users of no account";
  using zarvi::testing::kOtherUserId;
  using zarvi::testing::kWriterId;
  ASSERT_TRUE(zarvi::testing::unused(kWriterId) && zarvi::testing::unused(kOtherUserId));
  // The writer owns the folder and may create and rename files in it, so a refusal has to come
  // from the file's own owner and bits.
  zarvi::testing::give_to(folder_, kWriterId);
  const fs::path file = folder_ / "doc.svg";
  const fs::path second_name = folder_ / "doc-2.svg";
  const std::string refused = "could not write doc.svg: Permission denied";
  struct Case {
    const char* what;
    uid_t as;
    uid_t owner;
    mode_t mode;
    bool two_names;
    std::string error;  // empty: written
    bool same_file;     // the file written is the one that was there (same inode)
  };
  const Case cases[] = {
      {"the writer's own read-only file", kWriterId, kWriterId, 0444, false, refused, true},
      {"another user's file that all may write", kWriterId, kOtherUserId, 0666, false, "", true},
      {"another user's file that only they may write", kWriterId, kOtherUserId, 0644, false, refused, true},
      {"a file of two names", kWriterId, kWriterId, 0644, true, "", true},
      {"the superuser's export over a read-only file of another user", 0, kWriterId, 0444, false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed instead of overwritten, because a file kept from the case before would bring along
    // its owner, bits, inode and second name.
    fs::remove(file);
    fs::remove(second_name);
    std::ofstream(file, std::ios::binary) << "earlier";
    ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
    // Set explicitly, because the umask may have cut bits at creation, such as those of 0666.
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    if (c.two_names) fs::create_hard_link(file, second_name);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    const auto write = [&] {
      const Result<void> written = write_export({"t", "export=1", "doc.svg", false}, "new", std::nullopt, streams());
      const bool as_expected = c.error.empty() ? written.has_value() : !written && written.error() == c.error;
      // A child hands back just an exit code, so the actual answer is printed for whoever reads
      // the log.
      if (!as_expected) std::fprintf(stderr, "the answer: %s\n", written ? "written" : written.error().c_str());
      return as_expected ? 0 : 1;
    };
    // The test already runs as root here, so this case needs no child process.
    if (c.as == 0) {
      EXPECT_EQ(write(), 0);
    } else {
      auto child = zarvi::testing::fork_as_user(c.as, write);
      ASSERT_TRUE(child.has_value()) << child.error();
      EXPECT_EQ(child->wait_exit(std::chrono::seconds(10)), 0);
    }
    const std::string content = c.error.empty() ? "new" : "earlier";
    EXPECT_EQ(read_file(file), content);
    if (c.two_names) {
      // Replacing the file under its first name would leave the old content under the second;
      // equal content shows that both still name one file.
      EXPECT_EQ(read_file(second_name), content);
    }
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, c.owner);
    // The mask drops the file type from the mode and keeps the permission and special bits.
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    // An equal inode means the file was written in place or left alone; a different one means a
    // new file took its name, which is expected just for the superuser's export.
    EXPECT_EQ(after.st_ino == before.st_ino, c.same_file);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), c.two_names ? 2 : 1);
  }
}

// What a killed export left in the folder (a temporary of ours that no one holds) goes with the
// next export into it; one that a live writer holds stays.
TEST_F(CliWriteTest, AnExportRemovesWhatKilledExportsLeftInItsFolder) {
  // The first two names have the form of a temporary: a dot, the target's name, six characters and
  // `.zarvi-tmp`. The third lacks that ending, so the export must not touch it.
  const fs::path left = folder_ / ".big.txt.Ab3xY9.zarvi-tmp";
  const fs::path held = folder_ / ".big.txt.Zz9Q1w.zarvi-tmp";
  const fs::path not_ours = folder_ / ".big.txt.Ab3xY9";
  for (const fs::path& path : {left, held, not_ours}) std::ofstream(path, std::ios::binary) << std::string(1000, 'x');
  // The held one's writer: a process of its own, holding the lock until it is ended.
  auto holder = zarvi::testing::ChildProcess::fork_running([&] {
    const int fd = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 1;
    // `pause` returns after a handled signal, so the loop keeps the process, and with it the lock,
    // alive.
    for (;;) ::pause();
  });
  ASSERT_TRUE(holder.has_value()) << holder.error();
  // The child takes its lock at its own pace. Without this wait the export could run first, find
  // the file unheld and remove it.
  ASSERT_TRUE(zarvi::testing::wait_until(
      [&] {
        const base::UniqueFd probe(::open(held.c_str(), O_RDONLY | O_CLOEXEC));
        // The probe asks for the same lock without waiting: `EWOULDBLOCK` means that the child has
        // it. A lock won too early is given up again when `probe` closes its descriptor.
        return ::flock(probe.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      },
      std::chrono::seconds(10), "the holder's lock"));

  ASSERT_TRUE(write_export({"t", "export=1", "big.txt", false}, "new", std::nullopt, streams()));
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(not_ours));
  EXPECT_EQ(read_file(folder_ / "big.txt"), "new");
}

// The page's name is ignored when the export goes to standard output. The reports go to standard
// error, so the output holds nothing but the content, one export after the other.
TEST_F(CliWriteTest, StandardOutputIsAppendedAndTouchesNoFile) {
  const RunRequest request{"t", "export=1", "-", true};
  ASSERT_TRUE(write_export(request, "part one\n", std::string("name.txt"), streams()));
  ASSERT_TRUE(write_export(request, "part two\n", std::nullopt, streams()));
  const auto [out, err] = drain();
  EXPECT_EQ(out, "part one\npart two\n");
  EXPECT_EQ(err, "\rzarvi: wrote 9 bytes to stdout\n\rzarvi: wrote 9 bytes to stdout\n");
  EXPECT_TRUE(fs::is_empty(folder_));
}

// With `SIGPIPE` ignored, writing to a pipe without a reader fails with an error that can be
// returned; by default the signal would end the test process.
TEST_F(CliWriteTest, AClosedStandardOutputIsThePagesError) {
  ::signal(SIGPIPE, SIG_IGN);
  ::close(out_[0]);
  // Tells `TearDown` that this end is already closed.
  out_[0] = -1;
  const Result<void> written = write_export({"t", "export=1", "-", true}, "x", std::nullopt, streams());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Broken pipe");
}

}  // namespace
}  // namespace zarvi::automation::cli_job
