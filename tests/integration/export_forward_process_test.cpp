// The real executable in the two headless roads that only need the catalog: `--export-root` and
// the forward to a stub "zarvi-cli" that records its arguments, environment and folder.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "automation/forward.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using zarvi::testing::ScratchFolder;

// A file that cannot be opened reads as empty text. A stub that never ran therefore shows up as
// missing arguments and variables in the checks, not as an error here.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// NUL ends a part rather than separating two, so empty parts survive and text after the last NUL
// is dropped: "a", NUL, NUL, "b", NUL gives "a", "" and "b".
std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  return parts;
}

// An exit code of -1 means that the program did not start or did not end in time.
struct Finished {
  std::string err;
  int exit_code = -1;
};

// One run of a program. The constructor starts it and returns at once, and wait collects the
// result, so two objects built one after the other run side by side.
class Launch {
 public:
  Launch(const fs::path& program, std::vector<std::string> args, std::vector<std::string> env, const fs::path& cwd,
         const fs::path& err_file)
      : err_file_(err_file) {
    // The environment starts empty, so the program sees the entries passed in and nothing from the
    // machine running the tests. That makes the "<unset>" checks meaningful.
    zarvi::testing::ChildSpec spec{.argv = {program.string()},
                                   .base_env = zarvi::testing::BaseEnvironment::Empty,
                                   .working_folder = cwd,
                                   .in = zarvi::testing::Stdio::null(),
                                   .out = zarvi::testing::Stdio::inherit(),
                                   .err = zarvi::testing::Stdio::file(err_file)};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    for (const std::string& entry : env) {
      // Splits at the first "=", so a value may contain further ones, and "ZARVI_ROOT=" gives a
      // variable that is set but empty. An entry needs an "=": without one the whole text would
      // become both name and value.
      spec.set_env.emplace_back(entry.substr(0, entry.find('=')), entry.substr(entry.find('=') + 1));
    }
    auto child = zarvi::testing::ChildProcess::spawn(spec);
    EXPECT_TRUE(child.has_value()) << child.error();
    // When the start fails, child_ stays empty and wait reports -1 instead of touching a child
    // that does not exist.
    if (child) child_.emplace(std::move(*child));
  }

  Finished wait() {
    // No child and a child still running after 120 seconds both end up without a code here.
    const std::optional<int> code = child_ ? child_->wait_exit(std::chrono::seconds(120)) : std::nullopt;
    EXPECT_TRUE(code.has_value()) << "the program did not end";
    // The error file is read after the wait, when the program has finished writing to it.
    return {read_file(err_file_), code.value_or(-1)};
  }

 private:
  std::optional<zarvi::testing::ChildProcess> child_;
  fs::path err_file_;
};

// The stub writes each argument, the three variables ("<unset>" when absent) and its working
// folder NUL-separated into $STUB_OUT, then exits with $STUB_EXIT or kills itself with $STUB_SIGNAL.
constexpr const char* kStub = R"STUB(#!/bin/sh
: > "$STUB_OUT/args"
for a in "$@"; do printf '%s\0' "$a" >> "$STUB_OUT/args"; done
{
  printf 'ZARVI_ROOT=%s\0' "${ZARVI_ROOT-<unset>}"
  printf 'ZARVI_SIDECAR_HOME=%s\0' "${ZARVI_SIDECAR_HOME-<unset>}"
  printf 'ZARVI_DESKTOP_BIN=%s\0' "${ZARVI_DESKTOP_BIN-<unset>}"
  printf 'PWD=%s\0' "$(pwd)"
} > "$STUB_OUT/env"
if [ -n "$STUB_SIGNAL" ]; then kill -"$STUB_SIGNAL" $$; fi
exit "${STUB_EXIT:-0}"
)STUB";

// An installation: a copy of the executable in a folder of its own, with or without the stub.
class Installation : public ::testing::Test {
 protected:
  // The program looks for zarvi-cli beside itself, so a copy in a folder of its own lets a test
  // decide whether the stub is there. The space in "work dir" checks that the folder is handed on
  // intact.
  void SetUp() override {
    bin_ = folder_.path() / "bin";
    data_ = folder_.path() / "data";
    out_ = folder_.path() / "out";
    work_ = folder_.path() / "work dir";
    for (const auto& d : {bin_, data_, out_, work_}) fs::create_directories(d);
    fs::copy_file(ZARVI_EXE, bin_ / "zarvi");
    fs::permissions(bin_ / "zarvi", fs::perms::owner_all);
  }

  void install_stub(fs::perms perms = fs::perms::owner_all) {
    // The temporary stream closes at the end of this statement. The script is then complete on
    // disk and no longer open for writing, which matters because Linux refuses to execute a file
    // that is.
    std::ofstream(bin_ / "zarvi-cli") << kStub;
    fs::permissions(bin_ / "zarvi-cli", perms);
  }

  // XDG_DATA_HOME keeps exports inside the scratch folder. ZARVI_ROOT is left out on purpose of
  // the checks: whatever the stub reports for it was set by the program.
  std::vector<std::string> base_env() const {
    return {"PATH=/usr/bin:/bin", "HOME=" + folder_.path().string(), "XDG_DATA_HOME=" + data_.string(),
            "STUB_OUT=" + out_.string()};
  }

  Launch start(std::vector<std::string> args, std::vector<std::string> env, const std::string& tag = "err") {
    // The tag names the error file, so launches that overlap need different tags to keep their
    // output apart.
    return Launch(bin_ / "zarvi", std::move(args), std::move(env), work_, folder_.path() / (tag + ".txt"));
  }

  Finished run(std::vector<std::string> args, std::vector<std::string> env) {
    return start(std::move(args), std::move(env)).wait();
  }

  std::map<std::string, std::string> stub_env() const {
    std::map<std::string, std::string> values;
    for (const std::string& line : split_nul(read_file(out_ / "env"))) {
      // Cuts at the first "=", so a path containing one would still come back whole.
      values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
    return values;
  }

  fs::path root() const { return data_ / "app.zarvi.Desktop" / "root" / "1.1.0"; }

  ScratchFolder folder_{"install"};
  fs::path bin_, data_, out_, work_;
};

using ExportRoot = Installation;
using Forward = Installation;

TEST_F(ExportRoot, WritesTheToolsReportsAndExitsZero) {
  // None of these three folders exists beforehand.
  const fs::path target = folder_.path() / "new" / "nested" / "export";
  const Finished done = run({"--export-root", target.string()}, base_env());
  ASSERT_EQ(done.exit_code, 0) << done.err;

  // Counts files and bytes straight from the frontend folder, with the same selection the export
  // must make, so the reported totals are checked against an independent source.
  std::uint64_t files = 0, bytes = 0;
  for (const auto& item : fs::recursive_directory_iterator(ZARVI_FRONTEND_DIR)) {
    const std::string relative = item.path().lexically_relative(ZARVI_FRONTEND_DIR).generic_string();
    if (!item.is_regular_file()) continue;
    if (!relative.starts_with("tools/") && !relative.starts_with("catalog/")) continue;
    if (relative.starts_with("catalog/og/") || relative.starts_with("catalog/previews/")) continue;
    ++files;
    bytes += item.file_size();
    EXPECT_EQ(read_file(target / relative), read_file(item.path())) << relative;
  }
  char mb[32];
  // A megabyte is 1048576 bytes here, shown with one decimal: 1572864 bytes would print as 1.5.
  std::snprintf(mb, sizeof mb, "%.1f", static_cast<double>(bytes) / 1048576.0);
  EXPECT_EQ(done.err, "\rzarvi: wrote " + std::to_string(files) + " files (" + mb + " MB) to " + target.string() + "\n");
  EXPECT_FALSE(fs::exists(target / "catalog/og"));
  EXPECT_FALSE(fs::exists(target / "index.html"));
}

TEST_F(ExportRoot, ARelativeFolderIsBelowTheWorkingFolder) {
  // The folder may also be joined to the option with "=". The message repeats it as it was typed,
  // while the files land below the working folder.
  const Finished done = run({"--export-root=rel/out"}, base_env());
  ASSERT_EQ(done.exit_code, 0) << done.err;
  EXPECT_TRUE(done.err.ends_with(" MB) to rel/out\n")) << done.err;
  EXPECT_TRUE(fs::is_regular_file(work_ / "rel/out/catalog/tools/index.json"));
}

TEST_F(ExportRoot, AWriteFailureIsReportedWithExitOne) {
  // A file in the place of a parent folder makes creating the target fail, even when the tests run
  // as root.
  std::ofstream(folder_.path() / "blocker") << "a file";
  const std::string target = (folder_.path() / "blocker" / "export").string();
  const Finished done = run({"--export-root", target}, base_env());
  EXPECT_EQ(done.exit_code, 1);
  EXPECT_TRUE(done.err.starts_with("zarvi: could not write to " + target + ": ")) << done.err;
  // The summary line must not follow a failure.
  EXPECT_EQ(done.err.find("wrote"), std::string::npos);
}

TEST_F(Forward, RunsTheProgramWithTheArgumentsAndTheEnvironmentItNeeds) {
  install_stub();
  // These arguments would change if a shell took them apart on the way: the quotes would go, the
  // empty one would vanish and $HOME would be replaced. The stub ends each with NUL, so the vector
  // can be compared exactly.
  const std::vector<std::string> args = {"list", "--json", "two words", "quo\"te", "it's", "", "--x=$HOME"};
  const Finished done = run(args, base_env());
  ASSERT_EQ(done.exit_code, 0) << done.err;
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(split_nul(read_file(out_ / "args")), args);
  const auto env = stub_env();
  EXPECT_EQ(env.at("ZARVI_ROOT"), root().string());
  // No cli-lib/dist/cli.js was installed beside the program, so the variable stays unset.
  EXPECT_EQ(env.at("ZARVI_SIDECAR_HOME"), "<unset>");
  EXPECT_EQ(env.at("ZARVI_DESKTOP_BIN"), (bin_ / "zarvi").string());
  EXPECT_EQ(env.at("PWD"), work_.string());
  EXPECT_TRUE(fs::is_regular_file(root() / "catalog/tools/index.json"));
}

TEST_F(Forward, SetsTheSidecarHomeWhenItsScriptIsThere) {
  install_stub();
  fs::create_directories(bin_ / "cli-lib/dist");
  std::ofstream(bin_ / "cli-lib/dist/cli.js") << "// cli";
  ASSERT_EQ(run({"list"}, base_env()).exit_code, 0);
  // The script decides whether the variable is set, but the value is the cli-lib folder two levels
  // above it.
  EXPECT_EQ(stub_env().at("ZARVI_SIDECAR_HOME"), (bin_ / "cli-lib").string());
}

TEST_F(Forward, APresentZarviRootPassesThroughAndNothingIsExported) {
  install_stub();
  // The empty value matters: being set is what counts, not having content, so even "" is passed on
  // and suppresses the export.
  for (const std::string value : {"/elsewhere/root", ""}) {
    auto env = base_env();
    env.push_back("ZARVI_ROOT=" + value);
    ASSERT_EQ(run({"describe", "qr-code"}, env).exit_code, 0);
    EXPECT_EQ(stub_env().at("ZARVI_ROOT"), value);
    EXPECT_FALSE(fs::exists(data_ / "app.zarvi.Desktop"));
  }
}

// Without HOME the account's home comes from the user database, so a data folder is missing only
// for an account that has no entry there: the program runs as such an account through setpriv.
TEST_F(Forward, WithoutADataFolderTheProgramRunsWithoutZarviRoot) {
  // Switching to another user id takes privileges that an ordinary account lacks.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as an account without a home";
  const uid_t nobody_known = 2'147'000'000;
  ASSERT_EQ(::getpwuid(nobody_known), nullptr) << "uid " << nobody_known << " has an entry";
  // The stub and the folders are opened to others because the program will run under a foreign id:
  // it must reach and execute both files and let the stub write into out_.
  install_stub(fs::perms::all);
  for (const fs::path& path : {folder_.path(), bin_, out_, work_}) fs::permissions(path, fs::perms::all);
  fs::permissions(bin_ / "zarvi", fs::perms::all);
  // That account cannot reach the ONNX Runtime library in root's dependency cache.
  const fs::path lib = folder_.path() / "lib";
  fs::create_directories(lib);
  fs::permissions(lib, fs::perms::all);
  std::error_code linked;
  // A hard link avoids copying the library but works within one file system only; the error code
  // turns a refusal into the copy below.
  fs::create_hard_link(ZARVI_ORT_LIBRARY, lib / "libonnxruntime.so.1", linked);
  if (linked) fs::copy_file(ZARVI_ORT_LIBRARY, lib / "libonnxruntime.so.1");
  const std::string id = std::to_string(nobody_known);
  // Neither HOME nor XDG_DATA_HOME is passed, and the id has no entry to fall back on. setpriv
  // replaces itself with the program, so the exit code is the program's own.
  const Finished done =
      Launch("/usr/bin/setpriv", {"--reuid=" + id, "--regid=" + id, "--clear-groups", (bin_ / "zarvi").string(), "list"},
             {"PATH=/usr/bin:/bin", "STUB_OUT=" + out_.string(), "LD_LIBRARY_PATH=" + lib.string()}, work_,
             folder_.path() / "err.txt")
          .wait();
  ASSERT_EQ(done.exit_code, 0) << done.err;
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(stub_env().at("ZARVI_ROOT"), "<unset>");
}

TEST_F(Forward, AFailedExportIsReportedAndTheProgramStillRuns) {
  install_stub();
  fs::create_directories(data_ / "app.zarvi.Desktop");
  // A file named "root" blocks the version folder. The failed export costs the stub its ZARVI_ROOT
  // and adds a message, but does not change the exit code.
  std::ofstream(data_ / "app.zarvi.Desktop" / "root") << "a file where the folder belongs";
  const Finished done = run({"list"}, base_env());
  EXPECT_EQ(done.exit_code, 0);
  EXPECT_TRUE(done.err.starts_with("zarvi: could not write the bundled tools to " + root().string() + ": ")) << done.err;
  EXPECT_EQ(stub_env().at("ZARVI_ROOT"), "<unset>");
}

TEST_F(Forward, EndsWithTheProgramsExitCode) {
  install_stub();
  struct Case {
    std::string variable;
    int code;
  };
  // A program ended by a signal is reported the way shells do, as 128 plus the signal number:
  // SIGTERM is 15 and gives 143, SIGKILL is 9 and gives 137. The plain codes include 255, the
  // largest an exit status can carry.
  for (const Case& c : {Case{"STUB_EXIT=0", 0}, Case{"STUB_EXIT=7", 7}, Case{"STUB_EXIT=255", 255},
                        Case{"STUB_SIGNAL=TERM", 128 + SIGTERM}, Case{"STUB_SIGNAL=KILL", 128 + SIGKILL}}) {
    auto env = base_env();
    env.push_back(c.variable);
    EXPECT_EQ(run({"list"}, env).exit_code, c.code) << c.variable;
  }
}

TEST_F(Forward, AMissingProgramExitsThreeNamingThePathTried) {
  const Finished done = run({"list"}, base_env());
  // A missing program has its own code, 3, apart from the 1 for a program that is there but cannot
  // be started.
  EXPECT_EQ(done.exit_code, 3);
  EXPECT_EQ(done.err, "zarvi: this build carries no bundled CLI (" + (bin_ / "zarvi-cli").string() +
                          " is missing). Install the app from a release build, or run the same command from a "
                          "Zarvi checkout with `npm run cli`.\n");
}

TEST_F(Forward, AProgramThatCannotStartExitsOne) {
  // Without an execute bit the file is found but cannot be executed, not even by root, so this
  // takes the road of a failed start and not that of a missing file.
  install_stub(fs::perms::owner_read | fs::perms::owner_write);
  const Finished done = run({"list"}, base_env());
  EXPECT_EQ(done.exit_code, 1);
  EXPECT_EQ(done.err, "zarvi: could not start the bundled CLI at " + (bin_ / "zarvi-cli").string() +
                          ": Permission denied\n");
}

TEST_F(Forward, TwoForwardsAtOnceLeaveOneCompleteRootAndNoStaging) {
  install_stub();
  // Both are started before either is waited for, so their exports into the same data folder can
  // overlap.
  Launch first = start({"list"}, base_env(), "first");
  Launch second = start({"list"}, base_env(), "second");
  EXPECT_EQ(first.wait().exit_code, 0);
  EXPECT_EQ(second.wait().exit_code, 0);
  EXPECT_TRUE(fs::is_regular_file(root() / "catalog/tools/index.json"));
  for (const auto& item : fs::directory_iterator(root().parent_path())) {
    EXPECT_FALSE(item.path().filename().string().starts_with(".staging-")) << item.path();
  }
  std::size_t files = 0;
  // The bool adds 1 for a regular file and 0 for a folder.
  for (const auto& item : fs::recursive_directory_iterator(root())) files += item.is_regular_file();
  std::size_t expected = 0;
  for (const auto& item : fs::recursive_directory_iterator(ZARVI_FRONTEND_DIR)) {
    const std::string relative = item.path().lexically_relative(ZARVI_FRONTEND_DIR).generic_string();
    expected += item.is_regular_file() && (relative.starts_with("tools/") || relative.starts_with("catalog/")) &&
                !relative.starts_with("catalog/og/") && !relative.starts_with("catalog/previews/");
  }
  // Together with the marker check this shows a whole export: the marker alone would not reveal a
  // lost file.
  EXPECT_EQ(files, expected);
}

// run_and_wait on its own: real children, argument vectors and statuses.
TEST(RunAndWait, PassesArgumentsVerbatimAndGivesTheExitCode) {
  ScratchFolder folder("run-and-wait");
  const std::string file = (folder.path() / "args").string();
  // After "-c" and the script, sh takes the next argument as $0, here the output file, and the
  // rest as "$@". printf repeats its format for each of them, which gives "a b|*|;|"; a second
  // shell in between would have expanded "*" and cut at ";".
  const std::vector<std::string> args = {"/bin/sh", "-c", "printf '%s|' \"$@\" > \"$0\"; exit 9", file, "a b", "*", ";"};
  const auto code = zarvi::automation::run_and_wait("/bin/sh", args, std::vector<zarvi::platform::EnvChange>{});
  ASSERT_TRUE(code.has_value()) << code.error();
  EXPECT_EQ(*code, 9);
  EXPECT_EQ(read_file(file), "a b|*|;|");
}

// Ctrl-C reaches the whole foreground group: the program decides, this process waits for its code.
TEST(RunAndWait, LeavesInterruptsToTheProgram) {
  // The script interrupts its parent, this test process, and then itself. Had the child inherited
  // an ignored SIGINT, it would go on to exit 7; the expected 128 + 2 = 130 shows it did not.
  const std::vector<std::string> args = {"/bin/sh", "-c", "kill -INT $PPID; kill -INT $$; exit 7"};
  const auto code = zarvi::automation::run_and_wait("/bin/sh", args, std::vector<zarvi::platform::EnvChange>{});
  ASSERT_TRUE(code.has_value()) << code.error();
  EXPECT_EQ(*code, 128 + SIGINT);  // the program met SIGINT with its default action; we are still here
}

TEST(RunAndWait, ReportsAProgramThatCannotStart) {
  const std::vector<std::string> args = {"/nonexistent/zarvi-cli"};
  const auto code = zarvi::automation::run_and_wait("/nonexistent/zarvi-cli", args, std::vector<zarvi::platform::EnvChange>{});
  // A failed start comes back as an error holding the system's text, so it cannot be mistaken for
  // an exit code of the program.
  ASSERT_FALSE(code.has_value());
  EXPECT_EQ(code.error(), "No such file or directory");
}

}  // namespace
