// The real `zarvi` running tool jobs of the stand-in web application under Xvfb: where the export
// goes, the exit codes, the time limit, the page's error lines and pasted tool links.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/cli_job_e2e_fixture.h"
#include "e2e/cli_job_run.h"
#include "automation/job_commands.h"
#include "e2e/harness/xvfb_server.h"
#include "base/unique_fd.h"
#include "support/child_process.h"
#include "support/planted_fifo.h"
#include "support/process_probe.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;


constexpr const char* kUnknownToolTail = "\". Run `--help`, or `npm run cli` in the repo to list tools.\n";

TEST_F(CliJobE2e, WritesTheExactBytesToTheOutputFile) {
  const JobRun job = run({.args = {"run", "echo-text", "--text=hi", "-o", "out.txt"}, .check_group_gone = true});
  EXPECT_EQ(job.exit_code, 0) << job.err;
  EXPECT_EQ(file_text(job.folder / "out.txt"), "hi");
  EXPECT_EQ(job.err, "\rzarvi: wrote 2 bytes to out.txt\n");
  EXPECT_EQ(job.out, "");
  EXPECT_TRUE(job.group_gone) << "a process of the job outlived it";
}

TEST_F(CliJobE2e, RunsWithoutHomeOrAnyOtherVariable) {
  const JobRun job = run({.args = {"run", "echo-text", "--text=bare", "-o", "out.txt"}, .bare_environment = true});
  EXPECT_EQ(job.exit_code, 0) << job.err;
  EXPECT_EQ(file_text(job.folder / "out.txt"), "bare");
  EXPECT_EQ(job.err, "\rzarvi: wrote 4 bytes to out.txt\n");
}

// Every name of the shared job table reaches the real dispatcher: each call is refused for its
// arguments, none is "not found"; the tool's own cli_write and cli_done then end the job.
TEST_F(CliJobE2e, EveryJobCommandNameReachesTheDispatcher) {
  std::vector<std::string> names;
  for (const std::string_view name : automation::kJobCommandNames) {
    if (name != "cli_done") names.emplace_back(name);
  }
  for (const shell::CommandRow& row : automation::kJobTaskRows) names.emplace_back(row.name);
  std::string list;
  for (const std::string& name : names) list += name + ",";
  const JobRun job = run({.args = {"run", "job-names", "--names=" + list + "no_such", "-o", "names.txt"}});
  ASSERT_EQ(job.exit_code, 0) << job.err;

  std::istringstream lines(file_text(job.folder / "names.txt"));
  std::string line;
  for (const std::string& name : names) {
    ASSERT_TRUE(std::getline(lines, line)) << name;
    EXPECT_TRUE(line.starts_with(name + " rejected ")) << line;
    EXPECT_EQ(line.find("not found"), std::string::npos) << line;
  }
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "no_such rejected Command no_such not found");
}

TEST_F(CliJobE2e, StandardOutputCarriesTheExportAlone) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"run", "echo-text", "--text=hé\nthere\n", "--output=-"}, "hé\nthere\n",
       "\rzarvi: wrote 10 bytes to stdout\n"},
      {{"echo-text", "--text=x\n", "-o=-"}, "x\n", "\rzarvi: wrote 2 bytes to stdout\n"},
      // The spelling the usage text advertises.
      {{"echo-text", "--text=hi", "-o", "-"}, "hi", "\rzarvi: wrote 2 bytes to stdout\n"},
      // Two hand-overs follow each other on standard output.
      {{"job-stdout", "--output=-"}, "part one\npart two\n",
       "\rzarvi: wrote 9 bytes to stdout\n\rzarvi: wrote 9 bytes to stdout\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const JobRun job = run({.args = c.args});
    EXPECT_EQ(job.exit_code, 0) << job.err;
    EXPECT_EQ(job.out, c.out);
    EXPECT_EQ(job.err, c.err);
    EXPECT_TRUE(fs::is_empty(job.folder)) << "standard output touches no file";
  }
}

TEST_F(CliJobE2e, ThePageChoosesOnlyTheFileNameNotTheFolder) {
  const JobRun job = run({.args = {"run", "echo-text", "--text=named", "--name=../../escaped.txt"}});
  EXPECT_EQ(job.exit_code, 0) << job.err;
  EXPECT_EQ(file_text(job.folder / "escaped.txt"), "named");
  EXPECT_FALSE(fs::exists(job.folder.parent_path() / "escaped.txt"));
  EXPECT_FALSE(fs::exists(job.folder.parent_path().parent_path() / "escaped.txt"));
  EXPECT_EQ(job.err, "\rzarvi: wrote 5 bytes to escaped.txt\n");
}

// On a file system that takes no locks (flock fails with ENOLCK, as on NFS without a lock manager:
// the NFS-like shim is preloaded) the export is written all the same, and nothing is left beside it.
TEST_F(CliJobE2e, AnExportIsWrittenWhereFilesCannotBeLocked) {
  const JobRun job = run({.args = {"run", "echo-text", "--text=hi", "-o", "out.txt"},
                          .env = {{"LD_PRELOAD", ZARVI_NFS_LIKE_SHIM}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}}});
  EXPECT_EQ(job.exit_code, 0) << job.err;
  EXPECT_EQ(job.err, "\rzarvi: wrote 2 bytes to out.txt\n");
  EXPECT_EQ(file_text(job.folder / "out.txt"), "hi");
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(job.folder)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"out.txt"});
}

// What a killed export left in the folder (a temporary of ours that no one holds) goes with the
// next export into it; one that a live writer holds stays.
TEST_F(CliJobE2e, AnExportRemovesWhatKilledExportsLeftInItsFolder) {
  const testing::ScratchFolder folder("cli-job-leftovers");
  const fs::path left = folder.write(".big.txt.Ab3xY9.zarvi-tmp", std::string(120000, 'x'));
  const fs::path held = folder.write(".big.txt.Zz9Q1w.zarvi-tmp", std::string(1000, 'x'));
  auto holder = testing::ChildProcess::fork_running([&] {
    const int fd = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 1;
    for (;;) ::pause();
  });
  ASSERT_TRUE(holder.has_value()) << holder.error();
  ASSERT_TRUE(testing::wait_until(
      [&] {
        const base::UniqueFd probe(::open(held.c_str(), O_RDONLY | O_CLOEXEC));
        return ::flock(probe.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      },
      std::chrono::seconds(10), "the holder's lock"));

  const JobRun job = run({.args = {"run", "echo-text", "--text=hi", "-o", (folder.path() / "big.txt").string()}});
  EXPECT_EQ(job.exit_code, 0) << job.err;
  EXPECT_EQ(file_text(folder.path() / "big.txt"), "hi");
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(held));
}

TEST_F(CliJobE2e, FailuresEndWithExitCodeOne) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"run", "no-such-tool"}, std::string("zarvi: unknown tool \"no-such-tool") + kUnknownToolTail},
      // The folder exists among the embedded tools, but the catalog does not list it.
      {{"job-unlisted"}, std::string("zarvi: unknown tool \"job-unlisted") + kUnknownToolTail},
      {{"run", "job-fail"}, "zarvi: the job-fail tool fails on purpose\n"},
      {{"run", "job-fail", "--message=bad\x1b[2J"}, "zarvi: bad\\u{1B}[2J\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const JobRun job = run({.args = c.args});
    EXPECT_EQ(job.exit_code, 1);
    EXPECT_EQ(job.err, c.err);
    EXPECT_TRUE(fs::is_empty(job.folder));
  }
}

TEST_F(CliJobE2e, PageErrorsArriveAsErrorLines) {
  const JobRun job = run({.args = {"run", "job-errors"}});
  EXPECT_EQ(job.exit_code, 1);
  for (const char* line : {"zarvi[error]: job-errors: first 42\n",
                           "zarvi[error]: \\u{1B}[31mred\\u{1B}[0m\\u{0D}carriage\n",
                           "zarvi[error]: unhandledrejection: rejected on purpose\n",
                           "zarvi[error]: error: Error: thrown on purpose\n"}) {
    EXPECT_NE(job.err.find(line), std::string::npos) << line << "in:\n" << job.err;
  }
  EXPECT_TRUE(job.err.ends_with("zarvi: errors were logged\n")) << job.err;
}

TEST_F(CliJobE2e, TheWatchdogEndsAJobThatNeverFinishes) {
  const JobRun job = run({.args = {"run", "job-hang"}, .env = {{"ZARVI_CLI_TIMEOUT", "2"}}, .check_group_gone = true});
  EXPECT_EQ(job.exit_code, 2);
  EXPECT_EQ(job.err, "zarvi: timed out after 2s (no output produced). Set ZARVI_CLI_TIMEOUT to raise it.\n");
  EXPECT_TRUE(job.group_gone) << "a process of the job outlived it";
}

// An output that is a FIFO no one reads (written as it is, on purpose) waits no longer than the
// job's limit: the watchdog's verdict stands.
TEST_F(CliJobE2e, TheWatchdogEndsAJobWhoseOutputIsAFifoThatNoOneReads) {
  const testing::ScratchFolder scratch("cli-job-fifo");
  const fs::path fifo = scratch.path() / "out.fifo";
  testing::plant_fifo(fifo);
  const JobRun job = run({.args = {"run", "echo-text", "--text=unread", "-o", fifo.string()},
                          .env = {{"ZARVI_CLI_TIMEOUT", "2"}},
                          .check_group_gone = true});
  EXPECT_EQ(job.exit_code, 2);
  EXPECT_EQ(job.err, "zarvi: timed out after 2s (no output produced). Set ZARVI_CLI_TIMEOUT to raise it.\n");
  EXPECT_TRUE(job.group_gone) << "a process of the job outlived it";
}

TEST_F(CliJobE2e, APageThatCannotBeLoadedEndsTheJobAtOnce) {
  // Bytes that are not UTF-8 in a flag name (or a pasted link's query) reach the page's address
  // unencoded, so the page can never load. The limit is far beyond the runner's patience: a job
  // that waited it out would end without an exit code, not with 1.
  const std::vector<std::string> cases[] = {
      {"run", "echo-text", "--na\xFFme=x", "-o", "out.txt"},
      {"https://zarvi.app/#/tool/echo-text?te\xC3xt=1", "-o", "out.txt"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[1]);
    const JobRun job = run({.args = args, .env = {{"ZARVI_CLI_TIMEOUT", "3600"}}, .check_group_gone = true});
    EXPECT_EQ(job.exit_code, 1) << job.err;
    EXPECT_EQ(job.err, "zarvi: the tool page could not be loaded: its address is not valid UTF-8\n");
    EXPECT_FALSE(fs::exists(job.folder / "out.txt"));
    EXPECT_TRUE(job.group_gone) << "a process of the job outlived it";
  }
}

TEST_F(CliJobE2e, APageWhoseWebProcessEndsEndsTheJobAtOnce) {
  // The limit is far beyond the runner's patience: a job that waited it out would end without an
  // exit code, not with 1. The process is killed only once the page runs: one killed just after
  // its start takes WebKit down with it.
  std::size_t killed = 0;
  const JobRun job = run({.args = {"run", "job-hang", "--announce=1"},
                          .env = {{"ZARVI_CLI_TIMEOUT", "3600"}},
                          .check_group_gone = true,
                          .cue = "zarvi[info]: job-hang is waiting\n",
                          .on_cue = [&](pid_t zarvi) {
                            for (const pid_t web : testing::children_named(zarvi, "WebKitWebProces")) {
                              ::kill(web, SIGKILL);
                              ++killed;
                            }
                          }});
  EXPECT_GT(killed, 0u);
  EXPECT_EQ(job.exit_code, 1) << job.err;
  EXPECT_EQ(job.err, "zarvi[info]: job-hang is waiting\nzarvi: the tool page stopped: its web process crashed\n");
  EXPECT_TRUE(job.group_gone) << "a process of the job outlived it";
}

TEST_F(CliJobE2e, AFlagValueThatIsNotUtf8ReachesThePageEncoded) {
  // Values are percent-encoded, so the page loads and reads the bad byte as U+FFFD.
  const JobRun job = run({.args = {"run", "echo-text", "--text=a\xFF", "-o", "out.txt"}});
  EXPECT_EQ(job.exit_code, 0) << job.err;
  EXPECT_EQ(file_text(job.folder / "out.txt"), "a\xEF\xBF\xBD");
}

TEST_F(CliJobE2e, APastedLinkRunsTheSameJobAsTheSpelledOutForm) {
  const JobRun spelled = run({.args = {"run", "echo-text", "--text=from a link", "-o", "out.txt"}});
  const JobRun pasted = run({.args = {"https://zarvi.app/#/tool/echo-text?text=from%20a%20link", "-o", "out.txt"}});
  const JobRun short_route = run({.args = {"https://zarvi.app/t/echo-text/?text=from%20a%20link", "-o", "out.txt"}});
  for (const JobRun* job : {&spelled, &pasted, &short_route}) {
    EXPECT_EQ(job->exit_code, 0) << job->err;
    EXPECT_EQ(file_text(job->folder / "out.txt"), "from a link");
    EXPECT_EQ(job->err, "\rzarvi: wrote 11 bytes to out.txt\n");
  }
}

}  // namespace
}  // namespace zarvi::e2e
