// Page writes and exports on a file system like NFS without a lock manager: ctest preloads the
// NFS-like shim (tests/support/nfs_like_shim.c), so every flock fails with ENOLCK here, and a close
// can be made to report a failed write-back. The files are still written, nothing is left beside
// them, and a failed append takes back its own bytes and only those.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "automation/cli_job/output.h"
#include "base/unique_fd.h"
#include "support/file_size_limit.h"
#include "support/wait_until.h"
#include "unit/app/fs_commands_fixture.h"

namespace zarvi::shell::plugins {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class FilesWithoutLocksTest : public FsCommandsTest {
 protected:
  void SetUp() override {
    FsCommandsTest::SetUp();
    const base::UniqueFd probe(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(::flock(probe.get(), LOCK_EX | LOCK_NB) != 0 && errno == ENOLCK)
        << "flock works here: run through ctest, which preloads the NFS-like shim";
  }
  void TearDown() override {
    ::unsetenv("ZARVI_SHIM_CLOSE_FAILS");
    ::unsetenv("ZARVI_SHIM_CLOSE_GATE");
  }

  Reply append(const fs::path& file, const std::string& contents) {
    return run("write_text_file", json{{"path", file.native()}, {"contents", contents}, {"append", true}});
  }
};

TEST_F(FilesWithoutLocksTest, APageWriteAndAnExportAreWrittenAndLeaveNothingBeside) {
  const fs::path folder = app_data_ / "saved-state";
  const fs::path file = folder / "doc.json";
  const Reply text = run("write_text_file", json{{"path", file.native()}, {"contents", "text"}});
  ASSERT_EQ(text.kind, ReplyKind::Json) << text.text;
  EXPECT_EQ(read_disk(file), "text");
  const Reply raw = run("write_file", Bytes{'r', 'a', 'w'}, {{"x-path", file.native()}});
  ASSERT_EQ(raw.kind, ReplyKind::Json) << raw.text;
  EXPECT_EQ(read_disk(file), "raw");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"doc.json"});

  const fs::path exported = download_ / "out.svg";
  const Result<void> written = automation::cli_job::write_export({"t", "export=1", exported.native(), false}, "svg",
                                                                 std::nullopt, {.out = -1, .err = -1});
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(read_disk(exported), "svg");
  EXPECT_EQ(names_in(download_), std::vector<std::string>{"out.svg"});

  // What a killed writer left cannot be told from a live writer's file here: it stays.
  const std::string left = ".doc.json.Ab3xY9.zarvi-tmp";
  std::ofstream(folder / left) << "left";
  ASSERT_EQ(run("write_text_file", json{{"path", file.native()}, {"contents", "again"}}).kind, ReplyKind::Json);
  EXPECT_EQ(read_disk(file), "again");
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{left, "doc.json"}));
}

// A successful append, then one that fails: the file ends with the first one's bytes.
TEST_F(FilesWithoutLocksTest, AFailedAppendTakesBackItsOwnBytesAndOnlyThose) {
  enum class Failure { PartWay, AtClose, AtCloseAfterTheOtherEnded };
  struct Case {
    const char* what;
    Failure failure;
    std::string error;  // after "cannot write <path>: "
  };
  const Case cases[] = {
      {"the second stops part-way (a full disk)", Failure::PartWay, "File too large"},
      {"the second fails at close (a failed write-back)", Failure::AtClose, "Input/output error"},
      {"the failing one began first and fails at close after the other ended", Failure::AtCloseAfterTheOtherEnded,
       "Input/output error"},
  };
  const fs::path file = app_data_ / "saved-state" / "log.txt";
  const std::string earlier = "earlier\n";
  const std::string first = "first\n";
  const std::string second(100000, 's');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << earlier;
    const std::string expected_error = "cannot write " + file.native() + ": " + c.error;
    switch (c.failure) {
      case Failure::PartWay: {
        auto child = zarvi::testing::fork_with_file_size_limit(65536, zarvi::testing::AtFileSizeLimit::FailTheWrite, [&] {
          if (append(file, first).kind != ReplyKind::Json) return 1;
          const Reply failed = append(file, second);
          return failed.kind == ReplyKind::Error && failed.text == expected_error ? 0 : 2;
        });
        ASSERT_TRUE(child.has_value()) << child.error();
        EXPECT_EQ(child->wait_exit(std::chrono::seconds(10)), 0);
        break;
      }
      case Failure::AtClose: {
        const Reply succeeded = append(file, first);
        ASSERT_EQ(succeeded.kind, ReplyKind::Json) << succeeded.text;
        ::setenv("ZARVI_SHIM_CLOSE_FAILS", file.c_str(), 1);
        const Reply failed = append(file, second);
        ::unsetenv("ZARVI_SHIM_CLOSE_FAILS");
        EXPECT_EQ(failed.kind, ReplyKind::Error);
        EXPECT_EQ(failed.text, expected_error);
        break;
      }
      case Failure::AtCloseAfterTheOtherEnded: {
        // The failing append hangs in its close (the shim waits on a FIFO) while the other is
        // sent; it is let go once the other has ended or, where appends take turns, after a while.
        const fs::path gate = root_ / "gate";
        ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
        ::setenv("ZARVI_SHIM_CLOSE_FAILS", file.c_str(), 1);
        ::setenv("ZARVI_SHIM_CLOSE_GATE", gate.c_str(), 1);
        Reply failed;
        std::thread failing([&] { failed = append(file, second); });
        base::UniqueFd opener;
        ASSERT_TRUE(zarvi::testing::wait_until(
            [&] {
              opener.reset(::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
              return opener.valid();
            },
            std::chrono::seconds(10), "the failing append at its close"));
        ::unsetenv("ZARVI_SHIM_CLOSE_FAILS");  // that close fails; the other one's will not
        std::atomic<bool> other_ended = false;
        Reply succeeded;
        std::thread other([&] {
          succeeded = append(file, first);
          other_ended = true;
        });
        (void)zarvi::testing::wait_until([&] { return other_ended.load(); }, std::chrono::seconds(1),
                                         "the other append (it waits its turn where appends take turns)");
        ASSERT_EQ(::write(opener.get(), "g", 1), 1);
        failing.join();
        other.join();
        EXPECT_EQ(succeeded.kind, ReplyKind::Json) << succeeded.text;
        EXPECT_EQ(failed.kind, ReplyKind::Error);
        EXPECT_EQ(failed.text, expected_error);
        break;
      }
    }
    EXPECT_EQ(read_disk(file), earlier + first);
  }
}

}  // namespace
}  // namespace zarvi::shell::plugins
