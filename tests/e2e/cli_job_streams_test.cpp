// The real `zarvi` running tool jobs whose standard output is unusable (closed, or a pipe whose
// reader has gone), and every tool of the stand-in catalog in job mode. Each job here must end by
// itself, at once: exit 0 with its export or exit 1 with the reason, never the time limit's 2.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/cli_job_e2e_fixture.h"
#include "e2e/cli_job_run.h"
#include "e2e/harness/xvfb_server.h"
#include "support/child_process.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;
using testing::Stdio;

// Far above what any job here needs; a job that waits for it fails the test with exit 2.
constexpr const char* kJobLimitSeconds = "60";

JobRun run_job(const XvfbServer& display, const std::vector<std::string>& args, Stdio out) {
  return e2e::run_job(display, {.args = args, .env = {{"ZARVI_CLI_TIMEOUT", kJobLimitSeconds}}, .out = std::move(out)});
}

using CliJobStreamsE2e = CliJobE2e;

TEST_F(CliJobStreamsE2e, AnUnusableStandardOutputFailsTheJobWithTheWriteError) {
  struct Case {
    std::vector<std::string> args;
    Stdio out;
    std::string error;
  };
  const Case cases[] = {
      {{"echo-text", "--text=hello", "-o", "-"}, Stdio::closed(), "Bad file descriptor"},
      {{"job-stdout", "-o", "-"}, Stdio::pipe_without_reader(), "Broken pipe"},
      {{"echo-text", "--text=hello", "-o", "-"}, Stdio::pipe_without_reader(), "Broken pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.error);
    const JobRun job = run_job(*display_, c.args, c.out);
    EXPECT_EQ(job.exit_code, 1) << job.err;
    EXPECT_NE(job.err.find(c.error), std::string::npos) << job.err;
    EXPECT_EQ(job.err.find("wrote"), std::string::npos) << job.err;
  }
}

// The first bytes that say an export is of its format.
bool looks_like(const std::string& format, const std::string& bytes) {
  if (format == "png") return bytes.starts_with("\x89PNG\r\n\x1a\n");
  if (format == "svg") return bytes.starts_with("<svg");
  if (format == "json") return !nlohmann::json::parse(bytes, nullptr, false).is_discarded();
  return !bytes.empty();
}

TEST_F(CliJobStreamsE2e, EveryCatalogToolAnswersAJobAtOnce) {
  const nlohmann::json index =
      nlohmann::json::parse(file_text(fs::path(ZARVI_FRONTEND_DIR) / "catalog" / "tools" / "index.json"));
  const std::map<std::string, std::vector<std::string>> extra_args{{"echo-text", {"--text=catalog"}}};
  int tried = 0;
  for (const nlohmann::json& tool : index.at("tools")) {
    const std::string id = tool.at("id").get<std::string>();
    // It exists to show the time limit at work.
    if (id == "job-hang") continue;
    SCOPED_TRACE(id);
    const std::string format = tool.at("formats").at(0).get<std::string>();
    std::vector<std::string> args{id, "-o", "export"};
    if (const auto extra = extra_args.find(id); extra != extra_args.end()) {
      args.insert(args.end(), extra->second.begin(), extra->second.end());
    }
    const JobRun job = run_job(*display_, args, Stdio::null());
    ++tried;
    ASSERT_TRUE(job.exit_code == 0 || job.exit_code == 1) << "exit " << job.exit_code.value_or(-1) << "\n" << job.err;
    const std::string exported = file_text(job.folder / "export");
    if (job.exit_code == 0) {
      EXPECT_FALSE(exported.empty());
      EXPECT_TRUE(looks_like(format, exported)) << format << ": " << exported.substr(0, 64);
    } else {
      EXPECT_FALSE(fs::exists(job.folder / "export"));
    }
  }
  EXPECT_GE(tried, 3);
}

TEST_F(CliJobStreamsE2e, TheCatalogsOwnToolsExportEveryFormatTheyList) {
  const nlohmann::json index =
      nlohmann::json::parse(file_text(fs::path(ZARVI_FRONTEND_DIR) / "catalog" / "tools" / "index.json"));
  for (const nlohmann::json& tool : index.at("tools")) {
    if (tool.at("category") == "automation") continue;  // the job fixtures of the tests
    const std::string id = tool.at("id").get<std::string>();
    for (const nlohmann::json& listed : tool.at("formats")) {
      const std::string format = listed.get<std::string>();
      SCOPED_TRACE(id + " " + format);
      const JobRun job = run_job(*display_, {id, "-f", format, "-o", "export"}, Stdio::null());
      EXPECT_EQ(job.exit_code, 0) << job.err;
      EXPECT_TRUE(looks_like(format, file_text(job.folder / "export")));
    }
  }
  // A format the tool does not list fails the job at once.
  const JobRun job = run_job(*display_, {"gradient", "-f", "gif", "-o", "export"}, Stdio::null());
  EXPECT_EQ(job.exit_code, 1) << job.err;
  EXPECT_NE(job.err.find("unsupported format \"gif\" (this tool exports svg, css)"), std::string::npos) << job.err;
}

}  // namespace
}  // namespace zarvi::e2e
